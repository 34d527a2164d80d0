"""Inputs for the readers, made from a random generator so that a seed gives them again.

Encoded files come from the tools that write them: zarn text from the old build's enzarn,
uuencode from GNU uuencode, xxencode and yEnc from uuenview, MIME from Python's email
package. The texts around them, the damage done to them and the way they are packed into
mails are drawn here. Every date, boundary and message id is fixed.
"""
import base64
import email.encoders
import os
import quopri
import subprocess
from email import policy
from email.mime.base import MIMEBase
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

DATE = 'Sat, 01 Jan 2000 00:00:00 +0000'
FROM_LINE = b'From poster@example.com Sat Jan  1 00:00:00 2000'
ZARN_TYPES = ('4649', '86~', '24~')

JAPANESE = ['こんにちは。', '頼まれていたファイルを送ります。', '添付をご確認ください。',
            '以下は zarn text です。切り取って保存してください。', 'よろしくお願いします。',
            '山田花子', '二つ目のファイルです。', '― 切り取り線 ―', '※ 文字化けしたら教えてください。']
ENGLISH = ['Hello,', 'Here is the file you asked for.', 'Please find it below.', 'Best regards,',
           '-- ', 'Sent from an old machine', 'The second one follows.', '']
# Lines of prose that look like something a reader takes.
LOOKALIKES = ['begin 10 minutes early.', 'END of the first part', 'BEGIN again after lunch', 'end',
              'size 12', '``', '> begin 644 quoted.txt', 'begin 644', 'begin 86~ ', 'begin 4649',
              '=ybegin line=128 size=10', 'M86)C86)C86)C', 'From the desk of the editor',
              '--boundary', 'Content-Type: text/plain', 'begin-base64 644 x', '=yend size=0',
              'section 1 of 2 of file x', '_=_ Part 001 of 002 of file x', '+', '`']

ASCII_NAMES = ['a.txt', 'README', 'data.bin', 'report.final.pdf', 'LongFileName2026.document',
               'my file.txt', '.profile', 'archive.tar.gz', 'con.txt', 'AUX', 'nul.c', 'x',
               'dir/sub/file.bin', 'sub/x.dat', '../../escape.txt', '/etc/passwd', 'C:\\temp\\x.txt',
               'a\\b.txt', 'trailing blanks  ', 'UPPER.TXT', 'x' * 120 + '.txt', 'semi;colon+plus',
               'a.b.c.d', 'name.', 'dots..txt', 'archive.tar.Z', '-dash', 'sub/../../x',
               'long/' * 20 + 'y' * 260 + '.bin']
JAPANESE_NAMES = ['写真.jpg', 'ソフト.txt', '表示.txt', '日本語のファイル名です.doc', 'ﾃｽﾄ.txt',
                  'ディレクトリ/ファイル.bin', '夏休み の 写真.jpeg', '予定表ソ']


def cp932(text):
    return text.encode('cp932')


def random_data(rng, size=None):
    if size is None:
        size = rng.choice([0, 1, 2, 3, 17, 18, 19, 26, 27, 28, 45, 53, 54, 55, 57, 100, 300,
                           1000, 2000, 4096, 5000, 9000])
        if rng.random() < 0.04:
            size = rng.randrange(130000, 200000)  # across an input block
    style = rng.random()
    if style < 0.6:
        return rng.randbytes(size)
    if style < 0.75:
        return (bytes(range(256)) * (size // 256 + 1))[:size]
    if style < 0.85:  # one byte repeated, the extremes most often: every cell at its edge
        return bytes([rng.choice([0x00, 0xFF, 0xFF, rng.randrange(256)])]) * size
    if style < 0.9:  # random bytes that end in the extremes, for the short last line
        return rng.randbytes(size)[:max(0, size - 8)] + bytes(rng.choice([0x00, 0xFF]) for _ in range(min(8, size)))
    words = [b'zarn ', b'text\r\n', b'line\n', b'\x1a', b'\0', b'=', b'begin ', b'end\n', b'\x82\xa0']
    out = b''
    while len(out) < size:
        out += rng.choice(words)
    return out[:size]


def random_name(rng):
    if rng.random() < 0.3:
        name = rng.choice(JAPANESE_NAMES)
        return name.encode('utf-8') if rng.random() < 0.15 else cp932(name)
    return rng.choice(ASCII_NAMES).encode('latin-1')


def prose(rng, lines=None, lookalikes=0.1):
    out = []
    for _ in range(rng.randrange(1, 6) if lines is None else lines):
        r = rng.random()
        if r < lookalikes:
            out.append(rng.choice(LOOKALIKES).encode())
        elif r < 0.55:
            out.append(cp932(rng.choice(JAPANESE)))
        else:
            out.append(rng.choice(ENGLISH).encode())
    return out


def mail_header(rng, subject, number):
    return [b'From: Hanako Yamada <hanako@example.jp>', b'To: list@example.com',
            b'Subject: ' + subject, b'Date: ' + DATE.encode(),
            b'Message-ID: <%d.%d@example.jp>' % (number, rng.randrange(10 ** 6)), b'']


def join_lines(rng, lines, ends=None):
    """The lines with their ends: CR LF, LF, or a mix as text that lost some CRs."""
    ends = ends or rng.choice(['crlf', 'crlf', 'lf', 'lf', 'mixed'])
    if ends == 'crlf':
        return b'\r\n'.join(lines) + b'\r\n'
    if ends == 'lf':
        return b'\n'.join(lines) + b'\n'
    return b''.join(line + rng.choice([b'\r\n', b'\n']) for line in lines)


class Tools:
    """The programs that write encoded files, run in a directory of their own."""

    def __init__(self, enzarn, directory):
        self.enzarn = enzarn
        self.directory = directory
        os.makedirs(directory, exist_ok=True)

    def run(self, argv, stdin=None):
        env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C', 'TZ': 'UTC'}
        return subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              cwd=self.directory, env=env, check=True).stdout

    def put(self, name, data, mode=0o644):
        path = os.path.join(self.directory, name)
        if os.path.lexists(path):
            os.remove(path)  # it may have been left read-only
        with open(path, 'wb') as f:
            f.write(data)
        os.chmod(path, mode)
        return name

    def zarn(self, data, ztype, name):
        """The zarn text lines of DATA, its header naming NAME."""
        lines = self.run([self.enzarn, '-' + ztype, self.put('f', data)]).split(b'\r\n')[:-1]
        lines[0] = b'begin ' + ztype.encode() + b' ' + name
        return lines

    def uuencode(self, data, name, base64_form=False, mode=0o644):
        argv = ['uuencode'] + (['-m'] if base64_form else []) + [self.put('f', data, mode), name]
        return self.run(argv).split(b'\n')[:-1]

    def uuenview(self, data, name, kind, lines=None):
        """The parts uuenview writes of DATA (kind u, x or y), each a list of lines. NAME is
        the file's name on disk, so it must be a plain one."""
        here = os.path.join(self.directory, 'uuenview')
        if os.path.isdir(here):
            for old in os.listdir(here):
                os.remove(os.path.join(here, old))
        else:
            os.makedirs(here)
        with open(os.path.join(here, name), 'wb') as f:
            f.write(data)
        env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C', 'TZ': 'UTC'}
        argv = ['uuenview', '-' + kind] + (['-%d' % lines, '-o'] if lines else []) + [name]
        whole = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=here,
                               env=env, check=True).stdout
        parts = sorted(p for p in os.listdir(here) if p != name)
        if not parts:
            return [whole.split(b'\n')[:-1]]
        out = []
        for p in parts:
            with open(os.path.join(here, p), 'rb') as f:
                out.append(f.read().split(b'\n')[:-1])
        return out

    def iconv(self, text, target):
        """TEXT (Shift-JIS) re-encoded to TARGET; Shift-JIS's own mapping first, then code
        page 932's, as mailers differ; None when neither takes it."""
        for source in ('SHIFT_JIS', 'CP932'):
            try:
                return subprocess.run(['iconv', '-f', source, '-t', target], input=text,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      check=True, env={'PATH': '/usr/bin:/bin', 'LC_ALL': 'C'}).stdout
            except subprocess.CalledProcessError:
                continue
        return None


# Damage to the lines of one encoded file. BODY is the range of its body lines.

def damage(rng, lines, body):
    lines = list(lines)
    start, stop = body
    at = rng.randrange(start, stop) if stop > start else 0
    kind = rng.choice(['cut', 'flip', 'bad-cell', 'drop', 'repeat', 'swap', 'size', 'nul',
                       'long', 'blank', 'quote', 'extend'])
    if kind == 'cut':
        lines = lines[:at + 1]
        lines[-1] = lines[-1][:rng.randrange(len(lines[-1]) + 1)]
    elif kind == 'flip' and lines[at]:
        i = rng.randrange(len(lines[at]))
        lines[at] = lines[at][:i] + bytes([rng.randrange(256)]) + lines[at][i + 1:]
    elif kind == 'bad-cell' and len(lines[at]) >= 2:
        i = rng.randrange(len(lines[at]) // 2) * 2
        cell = rng.choice([b'\x82\xa0', b'\x88\x9f', b'\x83\x41', b'\x88\xb1', b'ab', b'\x81\x40'])
        lines[at] = lines[at][:i] + cell + lines[at][i + 2:]
    elif kind == 'drop':
        del lines[at]
    elif kind == 'repeat':
        lines.insert(at, lines[at])
    elif kind == 'swap' and stop - start > 1:
        other = rng.randrange(start, stop)
        lines[at], lines[other] = lines[other], lines[at]
    elif kind == 'size':
        lines = [b'size %d' % rng.choice([0, 1, 99999, 4294967295]) if x.startswith(b'size ') else x
                 for x in lines]
    elif kind == 'nul':
        i = rng.randrange(len(lines[at]) + 1)
        lines[at] = lines[at][:i] + b'\0' + lines[at][i:]
    elif kind == 'long':
        lines.insert(at, rng.choice([b'x', b'\x88\xb1', b'M']) * rng.choice([300, 1100, 5000, 70000]))
    elif kind == 'blank':
        lines[at] += b' '
    elif kind == 'quote':
        lines = [b'> ' + x for x in lines]
    elif kind == 'extend':
        lines[at] += lines[at][:2] * rng.randrange(1, 200)
    return lines


def with_sections(rng, lines, body):
    """The body cut into sections by END and BEGIN lines, with chatter between, and now and
    then a section sent again."""
    start, stop = body
    if stop - start < 2:
        return lines
    cuts = sorted(rng.sample(range(start + 1, stop), min(rng.randrange(1, 3), stop - start - 1)))
    out = lines[:start]
    previous = start
    for cut in cuts + [stop]:
        section = lines[previous:cut]
        if rng.random() < 0.2 and len(section) > 1:  # cut off, then sent again
            out += [b'BEGIN --- cut here ---'] + section[:len(section) // 2]
        out += [b'BEGIN --- cut here ---'] + section + [b'END --- cut here ---']
        out += prose(rng, 2, lookalikes=0) if cut != stop else []
        previous = cut
    return out + lines[stop:]


def zarn_file(tools, rng, name=None, ztype=None):
    lines = tools.zarn(random_data(rng), ztype or rng.choice(ZARN_TYPES), name or random_name(rng))
    body = (1, len(lines) - 4)
    if rng.random() < 0.2:
        lines = with_sections(rng, lines, body)
    if rng.random() < 0.35:
        lines = damage(rng, lines, body)
    return lines


def uu_file(tools, rng, base64_form=None):
    if base64_form is None:
        base64_form = rng.random() < 0.25
    lines = tools.uuencode(random_data(rng), random_name(rng), base64_form,
                           rng.choice([0o644, 0o600, 0o755, 0o444]))
    if rng.random() < 0.3:
        lines.append(b'size %d' % rng.randrange(100))
    body = (1, len(lines) - 2)
    if rng.random() < 0.15:
        lines = with_sections(rng, lines, body)
    if rng.random() < 0.3:
        lines = damage(rng, lines, body)
    return lines


def text_mail(tools, rng, number, uu_share=0.0):
    """A mail (or a posting without headers) with one to three encoded files in its text."""
    lines = mail_header(rng, b'files', number) if rng.random() < 0.7 else []
    lines += prose(rng)
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        lines += zarn_file(tools, rng) if rng.random() >= uu_share else uu_file(tools, rng)
        lines += prose(rng)
    if rng.random() < 0.1:
        i = rng.randrange(len(lines) + 1)
        lines[i:i] = [b'', b'\0\0\0 text with NUL bytes \0', b'']
    return lines


def mbox(messages):
    """Messages in a mailbox, each after its From line, with From in bodies quoted."""
    out = b''
    for m in messages:
        body = b'\n'.join(b'>' + x if x.startswith(b'From ') else x for x in m.split(b'\n'))
        out += FROM_LINE + b'\n' + body + (b'' if body.endswith(b'\n') else b'\n') + b'\n'
    return out


def reencoded_mail(tools, rng, number):
    """Zarn text in a mail that its way re-encoded as UTF-8, EUC-JP or ISO-2022-JP."""
    target = rng.choice(['UTF-8', 'EUC-JP', 'ISO-2022-JP'])
    lines = prose(rng, lookalikes=0)
    for _ in range(rng.choice([1, 1, 2])):
        lines += tools.zarn(random_data(rng), rng.choice(ZARN_TYPES),
                            rng.choice([b'a.txt', b'data.bin', cp932('写真.jpg')]))
        lines += prose(rng, lookalikes=0)
    text = tools.iconv(join_lines(rng, lines, 'lf'), target) or b''
    if target == 'UTF-8' and rng.random() < 0.3:
        text = b'\xef\xbb\xbf' + text
    charset = target if target != 'EUC-JP' else rng.choice(['EUC-JP', 'x-euc-jp'])
    head = join_lines(rng, mail_header(rng, b'zarn', number)[:-1] + [
        b'MIME-Version: 1.0', b'Content-Type: text/plain; charset=' + charset.encode()], 'lf')
    cte = rng.choice(['8bit', '8bit', 'base64', 'quoted-printable'])
    if cte == 'base64':
        text = base64.encodebytes(text)
    elif cte == 'quoted-printable':
        text = quopri.encodestring(text)
    text = head + b'Content-Transfer-Encoding: ' + cte.encode() + b'\n\n' + text
    if rng.random() < 0.5:
        text = text.replace(b'\n', b'\r\n')
    if rng.random() < 0.2:
        text = text[:rng.randrange(len(text))]
    return text


def subject_of(rng, name, i, total):
    form = rng.choice(['(%d/%d)', '[%d/%d]', '- part %d of %d', '%d/%d'])
    tag = rng.choice(['', '[pics-ml:01207] '])
    shown = name if name.isascii() else encoded_word(rng, name)
    return (tag + shown + ' ' + form % (i, total)).encode()


def arrange(rng, items):
    """ITEMS in an order drawn: as they are, shuffled, reversed, one missing or one twice."""
    order = list(range(len(items)))
    arrangement = rng.choice(['in order', 'in order', 'shuffled', 'missing', 'twice', 'reversed'])
    if arrangement == 'shuffled':
        rng.shuffle(order)
    elif arrangement == 'reversed':
        order.reverse()
    elif arrangement == 'missing' and len(order) > 1:
        del order[rng.randrange(len(order))]
    elif arrangement == 'twice':
        order.insert(rng.randrange(len(order) + 1), rng.choice(order))
    return [items[i] for i in order]


def post_parts(rng, parts, name, number, sections=False):
    """Articles, one for each part, arranged. With SECTIONS each part starts with the
    "section i of N of file" line some posters write."""
    ends = rng.choice(['lf', 'crlf'])
    articles = []
    for i, p in enumerate(parts):
        head = mail_header(rng, subject_of(rng, name, i + 1, len(parts)), number + i) + prose(rng, 1, 0)
        if sections:
            head.append(b'section %d of %d of file %s' % (i + 1, len(parts), cp932(name)))
        articles.append(join_lines(rng, head + p + prose(rng, 1, 0), ends))
    return arrange(rng, articles)


def interleaved(rng, first, second):
    """Two postings' articles mixed, each posting's own order kept."""
    out, a, b = [], list(first), list(second)
    while a or b:
        source = a if b == [] or (a and rng.random() < 0.5) else b
        out.append(source.pop(0))
    return out


def zarn_posting(tools, rng, number):
    """Zarn text cut into articles at part markers, the way it is posted in parts."""
    name = rng.choice(['pic.jpg', 'data.lzh', 'ソフト.lzh'])
    lines = tools.zarn(random_data(rng, rng.randrange(3000, 30000)), rng.choice(ZARN_TYPES), cp932(name))
    body = lines[1:-4]
    total = rng.choice([2, 3, 4])
    step = len(body) // total + 1
    form = rng.choice([b'--- part %d/%d ---', b'-- cut here -- %d of %d', b''])
    mark = lambda word, i: word + (b' ' + form % (i + 1, total) if form else b'')
    parts = []
    for i in range(total):
        part = [lines[0]] if i == 0 else [mark(b'BEGIN', i)]
        part += body[i * step:(i + 1) * step]
        part += [mark(b'END', i)] if i < total - 1 else lines[-4:]
        parts.append(part)
    return post_parts(rng, parts, name, number)


def uuenview_posting(tools, rng, number, kind):
    """xxencode (x), yEnc (y) or uuencode (u) by uuenview, in one or several parts."""
    name = rng.choice(['pic.jpg', 'song.mp3', 'archive.zip', 'Report 2026.pdf', 'a.b.c.tar.gz'])
    multi = rng.random() < 0.5
    data = random_data(rng, rng.randrange(10000, 40000) if multi else None)
    parts = tools.uuenview(data, name, kind, 200 if multi else None)
    if kind == 'y' and rng.random() < 0.3:
        parts = [yenc_damage(rng, p) for p in parts]
    elif rng.random() < 0.2:
        i = rng.randrange(len(parts))
        parts[i] = damage(rng, parts[i], (1, max(1, len(parts[i]) - 2)))
    return post_parts(rng, parts, name, number, sections=kind != 'y' and rng.random() < 0.3)


def yenc_damage(rng, lines):
    kind = rng.choice(['crc', 'size', 'escape', 'data', 'no-end'])
    out = []
    for x in lines:
        if kind == 'crc' and x.startswith(b'=yend'):
            x = x.replace(b'crc32=', b'crc32=0')[:len(x)]
        elif kind == 'size' and x.startswith(b'=yend'):
            x = x.replace(b'size=', b'size=1')
        elif kind == 'escape' and x and not x.startswith(b'=y') and rng.random() < 0.1:
            x = x + b'='
        elif kind == 'data' and x and not x.startswith(b'=y') and rng.random() < 0.05:
            x = x[::-1]
        elif kind == 'no-end' and x.startswith(b'=yend'):
            continue
        out.append(x)
    return out


# MIME mail through Python's email package.

def charset_for(rng, name, charsets):
    """One of CHARSETS that can spell NAME (UTF-8 spells them all)."""
    def spells(charset):
        try:
            name.encode(charset)
            return True
        except UnicodeEncodeError:
            return False
    return rng.choice([c for c in charsets if spells(c)] or ['utf-8'])


def encoded_word(rng, name):
    """NAME in RFC 2047 encoded words, each of a few characters and whole by itself."""
    charset = charset_for(rng, name, ['iso-2022-jp', 'shift_jis', 'utf-8'])
    codec = 'cp932' if charset == 'shift_jis' else charset
    step = rng.choice([3, 6, 100])
    words = []
    for i in range(0, len(name), step):
        raw = name[i:i + step].encode(codec)
        if rng.random() < 0.7:
            words.append('=?%s?B?%s?=' % (charset, base64.b64encode(raw).decode()))
        else:
            q = ''.join(chr(b) if chr(b).isalnum() and b < 128 else '=%02X' % b for b in raw)
            words.append('=?%s?Q?%s?=' % (charset, q))
    return rng.choice([' ', '\r\n ']).join(words) if len(words) > 1 else words[0]


def rfc2231(rng, name):
    charset = charset_for(rng, name, ['utf-8', 'shift_jis', 'iso-2022-jp'])
    raw = ''.join(c if c.isalnum() and c.isascii() else ''.join('%%%02X' % b for b in c.encode(charset))
                  for c in name)
    if rng.random() < 0.5 or len(raw) < 12:
        return "filename*=%s''%s" % (charset, raw)
    cut = len(raw) // 2
    while raw[cut - 1] == '%' or raw[cut - 2] == '%':  # not inside an escape
        cut += 1
    return "filename*0*=%s''%s; filename*1*=%s" % (charset, raw[:cut], raw[cut:])


def name_part(rng, part):
    """Names an attachment the ways mailers do: plainly, RFC 2047, RFC 2231, or not at all."""
    style = rng.choice(['ascii', 'ascii', 'rfc2047', 'rfc2231', 'content-type', 'none'])
    if style == 'none':
        part['Content-Disposition'] = 'attachment'
        return
    if style in ('ascii', 'content-type'):
        name = rng.choice(ASCII_NAMES[:12] + ['Quarterly report of the sales department, final.pdf'])
    else:
        name = rng.choice(JAPANESE_NAMES)
    if style == 'rfc2047':
        part['Content-Disposition'] = 'attachment; filename="%s"' % encoded_word(rng, name)
    elif style == 'rfc2231':
        part['Content-Disposition'] = 'attachment; ' + rfc2231(rng, name)
    elif style == 'content-type':
        part.set_param('name', name)
    else:
        part['Content-Disposition'] = 'attachment; filename="%s"' % name.replace('\\', '\\\\')


def attachment(rng):
    maintype, subtype = rng.choice([('application', 'octet-stream'), ('image', 'png'),
                                    ('application', 'zip'), ('text', 'plain'), ('audio', 'mpeg')])
    part = MIMEBase(maintype, subtype)
    data = random_data(rng)
    part.set_payload(data)
    cte = rng.choice(['base64', 'base64', 'base64', 'quoted-printable', '8bit'])
    if cte == 'base64':
        email.encoders.encode_base64(part)
        if rng.random() < 0.1:  # the whole body on one line, as some mailers send it
            part.set_payload(base64.b64encode(data).decode())
    elif cte == 'quoted-printable':
        email.encoders.encode_quopri(part)
    else:
        part.set_payload(data.decode('ascii', 'surrogateescape'))
        part['Content-Transfer-Encoding'] = '8bit'
    name_part(rng, part)
    return part


def encoded_text_part(tools, rng):
    """A text part whose text holds zarn text or uuencode, transfer-encoded."""
    lines = prose(rng, 2, 0)
    lines += zarn_file(tools, rng) if rng.random() < 0.7 else uu_file(tools, rng)
    lines += prose(rng, 1, 0)
    text = join_lines(rng, lines)
    charset = 'shift_jis'
    if rng.random() < 0.25:
        converted = tools.iconv(text, 'ISO-2022-JP')
        if converted is not None:
            text, charset = converted, 'iso-2022-jp'
    part = MIMEBase('text', 'plain', charset=charset)
    part.set_payload(text)
    cte = rng.choice(['base64', 'quoted-printable', '8bit'])
    if cte == 'base64':
        email.encoders.encode_base64(part)
    elif cte == 'quoted-printable':
        email.encoders.encode_quopri(part)
    else:
        part.set_payload(text.decode('ascii', 'surrogateescape'))
        part['Content-Transfer-Encoding'] = '8bit'
    return part


def mime_message(tools, rng, number, depth=0, at_least=0):
    outer = MIMEMultipart(rng.choice(['mixed', 'mixed', 'alternative', 'related']))
    for key, value in (('From', 'sender@example.com'), ('To', 'you@example.jp'),
                       ('Subject', rng.choice(['files', encoded_word(rng, '写真を送ります')])),
                       ('Date', DATE), ('Message-ID', '<m%d@example.com>' % number)):
        outer[key] = value
    if rng.random() < 0.3:
        outer.preamble = 'This is a multi-part message in MIME format.'
    body = '\n'.join(rng.choice(JAPANESE + ENGLISH) for _ in range(3)) + '\n'
    outer.attach(MIMEText(body, 'plain', rng.choice(['utf-8', 'iso-2022-jp', 'shift_jis'])))
    for _ in range(max(at_least, rng.choice([0, 1, 1, 2, 3]))):
        r = rng.random()
        if r < 0.55:
            outer.attach(attachment(rng))
        elif r < 0.85:
            outer.attach(encoded_text_part(tools, rng))
        elif depth < 2:
            outer.attach(MIMEMessage(mime_message(tools, rng, number * 10 + 1, depth + 1)))
    return outer


def fix_boundaries(message, tag):
    for i, part in enumerate(message.walk()):
        if part.is_multipart():
            part.set_boundary('==%s_%d==' % (tag, i))


def mime_bytes(tools, rng, number, at_least=0):
    message = mime_message(tools, rng, number, at_least=at_least)
    fix_boundaries(message, 'b%d' % number)
    chosen = rng.choice([policy.SMTP, policy.default, policy.compat32])
    try:
        return message.as_bytes(policy=chosen)
    except UnicodeError:  # the newer policies parse what they write, and some names defeat them
        return message.as_bytes(policy=policy.compat32)


def partial_messages(tools, rng, number):
    """One message sent as message/partial fragments, in and out of order."""
    inner = mime_bytes(tools, rng, number, at_least=1)
    lines = inner.splitlines(keepends=True)
    total = rng.choice([2, 3, 4])
    cuts = sorted(rng.sample(range(1, len(lines)), min(total - 1, len(lines) - 1)))
    pieces = [b''.join(lines[a:b]) for a, b in zip([0] + cuts, cuts + [len(lines)])]
    ident = rng.choice(['"frag%d@example.com"' % number, 'frag%d.x' % number])
    fragments = []
    for i, piece in enumerate(pieces):
        head = ('From: sender@example.com\r\nSubject: big (%d/%d)\r\nDate: %s\r\nMIME-Version: 1.0\r\n'
                'Content-Type: message/partial; id=%s; number=%d; total=%d\r\n\r\n'
                % (i + 1, len(pieces), DATE, ident, i + 1, len(pieces))).encode()
        fragments.append(head + piece)
    return arrange(rng, fragments)


def broken_mime(tools, rng, number):
    """A MIME mail whose structure is broken."""
    raw = mime_bytes(tools, rng, number)
    kind = rng.choice(['unclosed', 'missing-boundary', 'no-boundary-parameter', 'bad-base64',
                       'cut', 'deep', 'bad-encoding', 'header-without-end'])
    tag = b'==b%d_' % number
    if kind == 'unclosed':
        return b'\n'.join(x for x in raw.split(b'\n') if not (x.startswith(b'--' + tag) and x.rstrip().endswith(b'--')))
    if kind == 'missing-boundary':
        return raw.replace(b'boundary="' + tag, b'boundary="other', 1)
    if kind == 'no-boundary-parameter':
        return raw.replace(b'; boundary="' + tag, b'; x="', 1)
    if kind == 'bad-base64':
        lines = raw.split(b'\n')
        for i in rng.sample(range(len(lines)), min(5, len(lines))):
            if len(lines[i]) > 20 and not lines[i].startswith(b'--'):
                j = rng.randrange(len(lines[i]))
                lines[i] = lines[i][:j] + rng.choice([b'*', b'=', b'==', b'\xff', b' ', b'A']) + lines[i][j:]
        return b'\n'.join(lines)
    if kind == 'cut':
        return raw[:rng.randrange(len(raw))]
    if kind == 'deep':
        head = b''.join(b'Content-Type: multipart/mixed; boundary="d%d"\r\n\r\n--d%d\r\n' % (i, i)
                        for i in range(rng.choice([5, 40, 200])))
        return b'From: x@example.com\r\nMIME-Version: 1.0\r\n' + head + raw
    if kind == 'bad-encoding':
        return raw.replace(b'Content-Transfer-Encoding: base64', b'Content-Transfer-Encoding: x-unknown', 1)
    return raw.replace(b'\r\n\r\n', b'\r\n', 1).replace(b'\n\n', b'\n', 1)
