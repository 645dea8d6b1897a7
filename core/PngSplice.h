#pragma once
// Writing a PNG picture whose top rows changed without compressing the rest of it again.
//
// The changed rows (and the first row after them, whose filter may look at the last changed
// one) are filtered with the filter types the source gave them and compressed anew; the source's
// compressed image data is then copied bit for bit from the first deflate block that starts a
// whole window (32 KiB) past the last changed byte, so that no back-reference of the copied
// blocks can reach a byte that changed. The source's bytes between the changed rows and that
// block are compressed with the new rows, unchanged. The copied blocks are inflated first, which
// proves them: every image data chunk's checksum, the zlib checksum, each row's filter type and
// the length of the rows must hold. The zlib checksum of the result is combined from its two
// parts. Whatever cannot be proven is left to the whole rewrite, with nothing written.

#include "PngFile.h"

#include <cstdint>
#include <functional>

namespace mirovant {

// Writes png's picture to sink with the first changedRows rows of top in place of the source's,
// and the source's compressed image data from the first point where copying it is exact.
// top holds changedRows + 1 rows: the row after the changed ones is the source's as read. kept
// are the chunks before the image data (PngReader::chunks() after the top rows were read).
// rowsDone is told the rows proven so far (up to the picture's height) as the copied part is
// inflated.
// Returns Copied when the picture was written; any other value says why it was not, and then
// nothing was written and no row of png read past top. When chunks follow the image data, the
// reader reads the rest of the rows and those chunks, to keep their texts as the whole rewrite
// keeps them.
// Throws what the sink throws, what PngReader throws for those rows, std::bad_alloc.
TailCopy writeCopyingTail(PngReader& png, TopRows& top, int changedRows, const PngChunks& kept,
                          FileSink& sink, const std::function<void(std::int64_t)>& rowsDone);

} // namespace mirovant
