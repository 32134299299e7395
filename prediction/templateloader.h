#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <QImage>
#include <QString>

#include "prediction/container.h"

// The template containers of the libraries read into pictures, and the overlap of a compose:
// the baby read and decoded while the board decodes. What the form gets is the pictures,
// nullopt for a template that is not there, or a KioskError naming the file, thrown on the
// form's thread where reading one template after the other would have thrown it.

// The board container at path with its pictures decoded. nullopt when no regular file is
// there (an empty path, a folder named like a container, a FIFO) or its structure does not
// hold (too short, lengths outside the file): the kiosk refuses it like a missing one. Throws
// KioskError naming the file when it is there but cannot be read or is over
// kMaxContainerBytes, or when a picture does not decode. `whileDecoding` runs on this thread
// once the pictures are decoding, before they are waited for.
std::optional<BoardContents> loadBoardContainer(const QString& path,
                                                const std::function<void()>& whileDecoding = {});
// The baby container at path, as loadBoardContainer.
std::optional<QImage> loadBabyContainer(const QString& path);

// The board of a compose read with its baby read ahead: the baby's file is read and its
// picture decoded on this thread while the decoding threads decode the board and its mask.
// Every outcome is that of reading the board, then the baby, one after the other: nothing of
// the baby is read when the board is not there, a baby that cannot be read throws only when
// it is taken, and a baby taken from another path than the one read ahead is read then.
class TemplatesReadAhead {
  public:
    // loadBoardContainer(boardPath), with babyPath read ahead while the board decodes.
    std::optional<BoardContents> loadBoard(const QString& boardPath, const QString& babyPath);
    // loadBabyContainer(path), from what was read ahead when path is the baby read ahead.
    std::optional<QImage> loadBaby(const QString& path);

  private:
    QString babyPath_;
    bool readAhead_ = false;
    std::optional<PendingBaby> baby_;  // nullopt: no file there, or a damaged structure
    std::exception_ptr readError_;     // what reading the baby's file threw
};
