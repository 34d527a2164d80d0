// Files posted in parts, as posters cut them: uuencode split by uuenview or by hand,
// xxencode, zarn text cut between lines with numbered markers, and BinHex cut between the
// lines of its block; each part made an article with its Subject, in a mailbox, a news
// batch or one article a file.
#pragma once

#include "binhex_support.hpp"
#include "transfer_decoder_models.hpp"
#include "xx_plain_rules.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace parts_testing {

using namespace testing_support;

// The lines of a text, each with its line end.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) text += lines[i];
    return text;
}

// The kinds of posting, and how each part says which it is.
enum class Form {
    uu_subject,      // uuencode, "name (i/N)" in the Subject only
    uu_uuenview,     // uuenview's own split: "_=_ Part i of N of file name" before each part
    uu_section,      // "section i of N of file name" before each part, "part i of N" Subjects
    xx_subject,      // xxencode, "name [i/N]" in the Subject
    zarn_sjis,       // zarn text 86~ cut with numbered markers, Shift_JIS, "name i/N"
    zarn_jis,        // the same re-encoded as ISO-2022-JP by the mailer
    zarn_base64,     // the same in base64 text parts
    zarn_qp,         // the same in quoted-printable text parts
    zarn_markers,    // zarn text 24~, numbered markers only, no number in the Subject
    binhex_subject,  // BinHex, its block cut between lines, "name.hqx (i/N)" in the Subject
    binhex_dashes,   // the same with "--- part i of N ---" before each part, the Subject alike for all
    binhex_base64,   // the same as binhex_subject in base64 text parts
};

inline bool is_binhex(Form form) { return form >= Form::binhex_subject; }

// The resource fork of the Mac files posted as BinHex: the report says it is dropped.
inline const std::string mac_resource = "resource fork";

struct Posted {
    std::string name, bytes;
    std::vector<std::string> parts;  // the text of each part, alone
    Form form;
};

// Body lines cut into n parts as evenly as whole lines go.
// No part is left without a line (no poster sends an empty part): fewer parts where the
// lines are fewer.
inline std::vector<std::string> cut(const std::vector<std::string>& body, std::size_t n) {
    std::vector<std::string> parts;
    const std::size_t per = (body.size() + n - 1) / n;
    if (per > 0) n = (body.size() + per - 1) / per;
    for (std::size_t i = 0; i < n; ++i) parts.push_back(joined(body, i * per, (i + 1) * per));
    return parts;
}

inline Posted posted(Form form, const std::string& name, const std::string& bytes, std::size_t n) {
    Posted p{name, bytes, {}, form};
    if (is_binhex(form)) {
        binhex_testing::MacFile mac;
        mac.name = name;
        mac.data = bytes;
        mac.resource = mac_resource;
        std::vector<std::string> lines = lines_of(binhex_testing::binhex_text(mac, {64, "\n"}));
        const std::string announcing = lines.front();
        lines.erase(lines.begin());
        p.parts = cut(lines, n);
        // A last part of one short line has no line its data may be known to start with
        // (see the manual page): a poster's cut that dezarnx cannot join, not made here.
        if (p.parts.size() > 1 && p.parts.back().size() < 18) {
            std::string& before = p.parts[p.parts.size() - 2];
            const std::size_t last_line = before.size() < 2 ? std::string::npos : before.rfind('\n', before.size() - 2);
            if (last_line == std::string::npos) {
                before += p.parts.back();  // one line before it too: one part less
                p.parts.pop_back();
            } else {
                p.parts.back().insert(0, before.substr(last_line + 1));
                before.erase(last_line + 1);
            }
        }
        p.parts.front() = announcing + p.parts.front();
        for (std::size_t i = 0; i < p.parts.size() && form == Form::binhex_dashes; ++i)
            p.parts[i] = "--- part " + std::to_string(i + 1) + " of " + std::to_string(p.parts.size()) + " ---\n" + p.parts[i];
        return p;
    }
    const bool zarn = form >= Form::zarn_sjis;
    if (!zarn) {
        const bool xx = form == Form::xx_subject;
        std::vector<std::string> body = lines_of(xx ? xx_plain::encode(bytes) : uu_body(bytes) + "`\n");
        body.pop_back();  // the last line, "+" or "`", goes with "end"
        p.parts = cut(body, n);
        n = p.parts.size();
        p.parts.front() = "begin 644 " + name + "\n" + p.parts.front();
        p.parts.back() += std::string(xx ? "+" : "`") + "\nend\n";
        for (std::size_t i = 0; i < n; ++i) {
            const std::string number = std::to_string(i + 1) + " of " + std::to_string(n) + " of file " + name;
            if (form == Form::uu_uuenview) p.parts[i] = "\n_=_ \n_=_ Part " + number + "\n_=_ \n\n" + p.parts[i];
            if (form == Form::uu_section) p.parts[i] = "section " + number + "  < uuencode by hand >\n\n" + p.parts[i];
        }
        return p;
    }
    const std::int16_t type = form == Form::zarn_markers ? zarn::type_24 : zarn::type_86;
    p.parts = cut(lines_of(body_of(type, bytes)), n);
    n = p.parts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string of = std::to_string(i + 1) + "/" + std::to_string(n);
        p.parts[i] = (i == 0 ? header(type, name) : "BEGIN --- " + name + " part " + of + " ---\r\n") + p.parts[i] +
                     (i + 1 == n ? trailer(bytes.size()) : "END --- " + name + " part " + of + " ---\r\n");
    }
    return p;
}

// Quoted-printable of text: '=' and 8-bit bytes as =XX, lines kept, each at most 76.
inline std::string quoted_printable(const std::string& text) {
    std::string out, line;
    for (char ch : text) {
        if (ch == '\n') {
            out += line + "\n";
            line.clear();
            continue;
        }
        const auto c = static_cast<unsigned char>(ch);
        char piece[4] = {ch, '\0'};
        if (c == '=' || c >= 0x7F || (c < ' ' && ch != '\r')) std::snprintf(piece, sizeof piece, "=%02X", c);
        if (line.size() + std::string_view(piece).size() > 75) out += line + "=\n", line.clear();
        line += piece;
    }
    return out + line;
}

// Part i (from 0) as an article: its header block, then its text as the form carries it.
inline std::string article(const Posted& p, std::size_t i, const std::string& sender = "poster@example.org") {
    const std::size_t n = p.parts.size();
    const std::string of = std::to_string(i + 1) + "/" + std::to_string(n);
    std::string subject;
    switch (p.form) {
    case Form::uu_subject: subject = p.name + " (" + of + ")"; break;
    case Form::uu_uuenview: subject = "[pics:0123] " + p.name + " [" + of + "]"; break;
    case Form::uu_section:
    case Form::xx_subject: subject = p.name + " - part " + std::to_string(i + 1) + " of " + std::to_string(n); break;
    case Form::zarn_markers: subject = "files"; break;
    case Form::binhex_subject:
    case Form::binhex_base64: subject = p.name + ".hqx (" + of + ")"; break;
    case Form::binhex_dashes: subject = "Mac file " + p.name + ".hqx"; break;
    default: subject = p.name + " " + of; break;
    }
    std::string head = "From: " + sender + "\nSubject: " + subject + "\n";
    std::string body = p.parts[i];
    switch (p.form) {
    case Form::zarn_jis:
        head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-2022-JP\n";
        body = iconv_convert(body, "CP932", "ISO-2022-JP").value_or("iconv refused");
        break;
    case Form::zarn_base64:
        head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n";
        body = lf_only(mime::models::base64_encode(body, 76));
        break;
    case Form::binhex_base64:
        head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: base64\n";
        body = lf_only(mime::models::base64_encode(body, 76));
        break;
    case Form::zarn_qp:
        head += "MIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n";
        body = quoted_printable(body);
        break;
    default: break;
    }
    return head + "\n" + body + "\n-- \nposted by hand\n";
}

// Articles in a mailbox, each after its "From " line.
inline std::string mailbox(const std::vector<std::string>& articles) {
    std::string text;
    for (const std::string& a : articles) text += "From poster@example.org Mon Jan  1 00:00:00 2024\n" + a + "\n";
    return text;
}

// Articles in a news batch, each after "#! rnews" and its size.
inline std::string rnews_batch(const std::vector<std::string>& articles) {
    std::string text;
    for (const std::string& a : articles) text += "#! rnews " + std::to_string(a.size()) + "\n" + a;
    return text;
}

}  // namespace parts_testing
