// The quoted-printable kernels, one for each kind of processor they are built for. Plain
// declarations only: this header is also compiled for processors the program may not run on.
#pragma once

namespace mime {

// Quoted-printable text at from, up to end, sixteen bytes at a time, while nothing is
// held: each escape of two hex digits becomes its byte, every other byte stands for
// itself, packed together at to. It stops before a block that holds an '=' that starts
// no whole escape, or a blank that may be the first of the blanks that end the text (a
// run of them that reaches the block's end): the whole rule takes those. from and to are
// moved past what it took. Up to sixteen bytes are stored at to, which never gets ahead
// of from: they stay within the room the decoder asks for.
using DecodeQpBlocks = void (*)(const unsigned char*& from, const unsigned char* end, unsigned char*& to);

#if defined(__x86_64__)
void decode_qp_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to);
#endif

}  // namespace mime
