// The kernels of the data lines, one for each kind of processor they are built for. Plain
// declarations only: this header is also compiled for processors the program may not run on.
#pragma once

namespace yenc {

// Whole blocks of a data line at from, up to end: the escapes found and dropped, the bytes
// after them lowered by 64 more, the rest packed together at to. It stops before a block
// that holds a line end or an escaped escape, or that starts with an escape when one is
// open (open_escape): the plain way takes those, which encoders do not write. from, to and
// open_escape are moved past what it took. Up to eight bytes past the decoded ones are
// stored; to never gets ahead of from, so they stay within the room of the piece's length.
using DecodeBlocks = void (*)(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape);

#if defined(__x86_64__)
void decode_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape);
void decode_blocks_avx2(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape);
#endif

}  // namespace yenc
