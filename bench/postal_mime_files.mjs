// Writes every attachment of every message of a mailbox with postal-mime, for the
// mailbox benchmark: postal-mime parses one message at a time and writes nothing itself.
//
//   node postal_mime_files.mjs MODULES MBOX OUT
//
// MODULES is the directory that postal-mime was installed into (npm install --prefix).
// The mailbox is read in blocks and split at "From " lines that begin it or follow an
// empty line; mboxrd's escapes (">From ", ">>From "...) lose one '>'. Each attachment
// is written below OUT under the last component of its name ("attachment" when it has
// none), numbered when the name is taken, as a careful mail reader would.
import { createRequire } from "node:module";
import { closeSync, openSync, readSync, writeFileSync } from "node:fs";
import { extname, join } from "node:path";

const [modules, mboxPath, out] = process.argv.slice(2);
if (!out) {
    console.error("usage: node postal_mime_files.mjs MODULES MBOX OUT");
    process.exit(2);
}
const PostalMime = createRequire(join(modules, "package.json"))("postal-mime");

const taken = new Map();        // name -> how many files took it

function fileName(name) {
    let base = (name || "").split(/[\\/]/).pop().replace(/[\x00-\x1f\x7f]/g, "_");
    if (base === "" || base === "." || base === "..") base = "attachment";
    while (Buffer.byteLength(base) > 240) base = base.slice(0, -1);
    const seen = taken.get(base) || 0;
    taken.set(base, seen + 1);
    if (seen === 0) return base;
    const ext = extname(base);
    return `${base.slice(0, base.length - ext.length)}-${seen}${ext}`;
}

let messages = 0, files = 0, failed = 0;

async function writeMessage(lines) {
    if (lines.length === 0) return;
    messages++;
    let email;
    try {
        email = await PostalMime.parse(Buffer.concat(lines));
    } catch (err) {
        failed++;
        console.error(`message ${messages}: ${err.message}`);
        return;
    }
    for (const a of email.attachments) {
        writeFileSync(join(out, fileName(a.filename)), new Uint8Array(a.content), { flag: "wx" });
        files++;
    }
}

async function main() {
    const fd = openSync(mboxPath, "r");
    const block = Buffer.allocUnsafe(1 << 20);
    let rest = Buffer.alloc(0);
    let lines = [];             // the message under way, line by line
    let afterEmpty = true;      // the mailbox's first line may be a separator
    for (;;) {
        const n = readSync(fd, block, 0, block.length, null);
        const data = n ? Buffer.concat([rest, block.subarray(0, n)]) : rest;
        let start = 0;
        for (;;) {
            let end = data.indexOf(10, start);
            if (end < 0) {
                if (n) break;
                if (start >= data.length) break;
                end = data.length - 1;      // a last line without its line end
            }
            const line = data.subarray(start, end + 1);
            start = end + 1;
            if (afterEmpty && line.subarray(0, 5).toString("latin1") === "From ") {
                if (lines.length && lines[lines.length - 1].length === 1) lines.pop();  // the empty line before
                await writeMessage(lines);
                lines = [];
                afterEmpty = false;
                continue;
            }
            afterEmpty = line.length === 1 || (line.length === 2 && line[0] === 13);
            let gt = 0;
            while (gt < line.length && line[gt] === 62) gt++;
            const escaped = gt > 0 && line.subarray(gt, gt + 5).toString("latin1") === "From ";
            lines.push(Buffer.from(escaped ? line.subarray(1) : line));
        }
        rest = Buffer.from(data.subarray(start));
        if (!n) break;
    }
    closeSync(fd);
    await writeMessage(lines);
    console.error(`${messages} messages, ${files} files written${failed ? `, ${failed} not parsed` : ""}`);
    process.exit(failed ? 1 : 0);
}

main();
