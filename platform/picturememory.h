#pragma once

#include <cstdint>

#include <QImage>

// Memory for large pictures (templates decoded on every compose, pictures composed at print
// size). On this kind of machine handing out fresh pages costs far more than the work done
// on them (a 5.8 MB picture written once costs several times its decoding), so:
// - a released buffer is kept and handed out again to the next picture of exactly the same
//   number of bytes: the templates of one compose decode into the memory of the previous
//   compose's, which is reuse of memory, not of content;
// - a fresh buffer is an anonymous mapping advised for transparent huge pages, so a picture
//   of 100 MB is faulted in 2 MB steps instead of 4 KB ones.
// Small pictures, and every picture in a build with AddressSanitizer, are ordinary QImages.
// All functions are safe to call from any thread.

// Pictures of at least this many bytes come from the store.
constexpr int64_t kLargePictureBytes = int64_t(1) << 20;
// Released buffers are kept up to this total; a buffer larger than this is never kept.
constexpr int64_t kKeptPictureBytes = int64_t(64) << 20;

// A new picture of width x height in `format`, rows padded as QImage pads them, pixels
// uninitialised (as QImage(width, height, format) leaves them). A null picture when the size
// is empty or the memory cannot be had.
QImage newPicture(int width, int height, QImage::Format format);

// What the store holds now and has done, for tests and benchmarks.
struct PictureMemoryFigures {
    int64_t keptBytes = 0;  // released buffers waiting to be reused
    int64_t reused = 0;     // pictures given a kept buffer
    int64_t mapped = 0;     // pictures given a fresh mapping
};
PictureMemoryFigures pictureMemoryFigures();

// Gives the system back the memory malloc keeps free in its heaps. A customer's large
// temporary pictures and documents (the snapshot's conversions, the page and its PDF) are
// malloc's, above its mmap threshold only until the first of them is freed: from then on
// they come from the heaps, and what is freed there stays resident. Called once a customer
// (after a print), so a day keeps no more than one customer's peak.
void returnFreedMemory();
