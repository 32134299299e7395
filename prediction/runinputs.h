#pragma once

#include <QDate>

#include "prediction/libraries.h"

// The inputs of one run: who is predicted and which child is wished, as the input dialog asks
// them (and a partner photo sets SelInamoratoed). The form keeps them in its fields and turns
// them into this value and back in one place each way (TFrmMain::Inputs, TFrmMain::SetInputs);
// the archive's entry, the journal's libraries and the composition read the value. The names
// are the archive's keys. The defaults are what an archive section without the key gives.
struct RunInputs {
    bool TestTwoed = false;  // a couple
    QDate Birthday1;
    bool Sexed1 = true;  // person 1 is a man
    QDate Birthday2;
    bool Sexed2 = false;
    bool TestSex = true;  // a boy is wished
    bool Testtwins = false;
    bool Babyed = true;           // an infant is wished
    bool SelInamoratoed = false;  // the second face is a partner photo

    bool operator==(const RunInputs&) const = default;

    // Two faces are drawn (a couple or a partner photo).
    bool twoFaces() const { return TestTwoed || SelInamoratoed; }
    // The board folder (1..3) and the baby folder (1..4) these inputs choose.
    int boardLibrary() const { return chooseBoardLibrary(TestTwoed, Testtwins, SelInamoratoed); }
    int babyLibrary() const { return chooseBabyLibrary(TestSex, Babyed); }
};
