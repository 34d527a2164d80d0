// The yEnc peer of bench/ratios.sh: node's yencode package (SIMD decoding and CRC-32)
// decoding every part of a yEnc file into its output, with each part's CRC taken.
//
//   NODE_PATH=DIR/node_modules node yencode_peer.js INPUT OUTPUT
//
// It reads the whole input at once and hands each part's data to yencode in one call,
// the most favourable way for it; nothing of the keyword lines is checked beyond what
// finding the parts needs.
const fs = require("fs");
const yencode = require("yencode");

const [input, output] = process.argv.slice(2);
const text = fs.readFileSync(input);
const fd = fs.openSync(output, "w");
let at = 0;
for (;;) {
    const header = text.indexOf("=ybegin ", at);
    if (header < 0) break;
    let data = text.indexOf("\n", header) + 1;
    let begin = 1;
    if (text.slice(data, data + 7).toString() === "=ypart ") {
        begin = Number(/begin=(\d+)/.exec(text.slice(data, text.indexOf("\n", data)).toString())[1]);
        data = text.indexOf("\n", data) + 1;
    }
    // The line end before the trailer; an empty part has its trailer right after the part line.
    const trailer = text.slice(data, data + 5).toString() === "=yend" ? data - 1 : text.indexOf("\n=yend", data);
    if (trailer < 0) break;
    const bytes = yencode.decode(text.subarray(data, Math.max(data, trailer + 1)), true);
    yencode.crc32(bytes);
    fs.writeSync(fd, bytes, 0, bytes.length, begin - 1);
    at = trailer + 1;
}
fs.closeSync(fd);
