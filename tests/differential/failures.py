"""The cases where the host fails a program: outputs that cannot be made or written, a file
size limit, inputs that are missing or are directories, an interruption, usage errors.
Each runs in both locales; the inputs come from a fixed seed."""
import dataclasses
import os
import random
from email import policy
from email.message import EmailMessage

import inputs
from generated import LOCALES, LOCALE_TAGS
from sandbox import Case


def both_locales(cases):
    out = []
    for c in cases:
        for locale in LOCALES:
            out.append(dataclasses.replace(c, name='%s-%s' % (c.name, LOCALE_TAGS[locale]), locale=locale))
    return out


def zarn_mail(tools, rng, sizes):
    lines = inputs.mail_header(rng, b'two files', 1) + inputs.prose(rng, 3, 0)
    for i, size in enumerate(sizes):
        lines += tools.zarn(inputs.random_data(rng, size), inputs.ZARN_TYPES[i % 3], b'file%d.bin' % i)
        lines += inputs.prose(rng, 2, 0)
    return inputs.join_lines(rng, lines, 'crlf')


def cut_in_a_body(tools, rng):
    """A mail whose second file stops in its body: what a pipe has given when it is interrupted."""
    first = tools.zarn(inputs.random_data(rng, 3000), '86~', b'first.bin')
    second = tools.zarn(inputs.random_data(rng, 20000), '4649', b'second.bin')
    return inputs.join_lines(rng, inputs.prose(rng, 2, 0) + first + inputs.prose(rng, 2, 0)
                             + second[:len(second) // 2], 'crlf')


def mime_mail(rng, size):
    m = EmailMessage()
    m['From'] = 'sender@example.com'
    m['Subject'] = 'a file'
    m['Date'] = inputs.DATE
    m.set_content('See the file.\n')
    m.add_attachment(inputs.random_data(rng, size), maintype='application', subtype='octet-stream',
                     filename='attached.bin')
    for part in m.walk():
        if part.is_multipart():
            part.set_boundary('==failure==')
    return m.as_bytes(policy=policy.SMTP)


def fragments_of(message, total):
    """MESSAGE as TOTAL message/partial fragments, in order."""
    lines = message.splitlines(keepends=True)
    step = len(lines) // total + 1
    return [b'Subject: big\r\nMIME-Version: 1.0\r\nContent-Type: message/partial; id="f@x"; number=%d; '
            b'total=%d\r\n\r\n' % (i + 1, total) + b''.join(lines[i * step:(i + 1) * step]) for i in range(total)]


def dezarnx_failures(tools, nobody):
    rng = random.Random(3)
    mail, big, mime = zarn_mail(tools, rng, [3000, 500]), zarn_mail(tools, rng, [300000]), mime_mail(rng, 300000)
    prose = inputs.join_lines(rng, inputs.prose(rng, 5, 0), 'lf')
    cut, mime_cut = cut_in_a_body(tools, rng), mime[:len(mime) // 2]
    two = {'a.txt': mail, 'b.txt': zarn_mail(tools, rng, [100])}
    fragments = inputs.mbox(reversed(fragments_of(mime_mail(rng, 5000), 2)))

    def case(name, args, **kw):
        files = kw.pop('files', {'mail.txt': mail})
        return Case(name='fail-dezarnx-' + name, program='dezarnx', group='dezarnx failures', args=args,
                    files=files, **kw)

    cases = [
        case('output-dir-under-a-file', ['-O', 'file/out', 'mail.txt'], files={'mail.txt': mail, 'file': b'x'}),
        case('output-dir-is-a-file', ['-O', 'file', 'mail.txt'], files={'mail.txt': mail, 'file': b'x'}),
        case('output-dir-in-dev-null', ['-O', '/dev/null/out', 'mail.txt']),
        case('stdout-full', ['mail.txt'], stdout='full'),
        case('stdout-full-check-only', ['-n', 'mail.txt'], stdout='full'),
        case('stdout-full-mime', ['-m', 'mime.eml'], files={'mime.eml': mime}, stdout='full'),
        case('stdout-closed', ['mail.txt'], stdout='closed'),
        case('stdout-closed-mime', ['-m', 'mime.eml'], files={'mime.eml': mime}, stdout='closed'),
        case('file-size-limit', ['big.txt'], files={'big.txt': big}, file_size_limit=100000),
        case('file-size-limit-signal', ['big.txt'], files={'big.txt': big}, file_size_limit=100000,
             file_size_signal=True),
        case('file-size-limit-mime', ['-m', 'mime.eml'], files={'mime.eml': mime}, file_size_limit=100000),
        case('missing-input', ['a.txt', 'missing.txt', 'b.txt'], files=two),
        case('missing-input-in-a-body', ['cut.txt', 'missing.txt', 'b.txt'], files={**two, 'cut.txt': cut}),
        case('directory-input', ['a.txt', 'dir', 'b.txt'], files=two, dirs={'dir': 0o755}),
        case('directory-input-mime', ['-m', 'a.txt', 'dir', 'mime.eml'], files={**two, 'mime.eml': mime},
             dirs={'dir': 0o755}),
        case('interrupted', [], files={}, interrupt=cut),
        case('interrupted-keep', ['-k', '-O', 'out'], files={}, interrupt=cut),
        case('interrupted-check-only', ['-n'], files={}, interrupt=cut),
        case('interrupted-mime', ['-m'], files={}, interrupt=mime_cut),
        case('empty-stdin', [], files={}, stdin=b''),
        case('nothing-found', ['prose.txt'], files={'prose.txt': prose}),
        case('mime-without-m', ['mime.eml'], files={'mime.eml': mime}),
        case('wildcard-matching-nothing', ['*.none']),
        case('wildcard', ['*.txt'], files=two),
        case('names-taken', ['-O', 'out', 'mail.txt'], files={'mail.txt': mail, 'out/file1.bin': b'other'},
             links={'out/file0.bin': 'nowhere'}),
        case('unknown-option', ['-z', 'mail.txt']),
        case('strip-level-missing', ['-p']),
        case('strip-level-not-a-number', ['-p', 'x', 'mail.txt']),
        case('output-dir-missing', ['-O']),
        case('help', ['--help']),
        case('version', ['--version']),
        case('version-and-go-on', ['-V', 'mail.txt']),
        case('forget-options', ['-n', '-O', 'out', '-/', 'mail.txt']),
    ]
    # Modes bind only for an unprivileged user: as root these run as nobody.
    cases += [
        case('unwritable-output-dir', ['-O', 'ro', 'mail.txt'], dirs={'ro': 0o555}, as_nobody=nobody),
        case('unwritable-output-dir-mime', ['-m', '-O', 'ro', 'mime.eml'], files={'mime.eml': mime},
             dirs={'ro': 0o555}, as_nobody=nobody),
        case('unwritable-parent', ['-O', 'ro/new', 'mail.txt'], dirs={'ro': 0o555}, as_nobody=nobody),
        case('unwritable-tmpdir-check-only', ['-n', '-m', 'frag.mbox'], files={'frag.mbox': fragments},
             dirs={'../tmp': 0o555}, as_nobody=nobody),
        case('unwritable-output-dir-fragments', ['-m', '-O', 'ro', 'frag.mbox'],
             files={'frag.mbox': fragments}, dirs={'ro': 0o555}, as_nobody=nobody),
    ]
    return both_locales(cases)


def dezarn_failures(tools, nobody):
    rng = random.Random(4)
    mail, big, cut = zarn_mail(tools, rng, [3000, 500]), zarn_mail(tools, rng, [300000]), cut_in_a_body(tools, rng)
    abc = tools.zarn(b'abc', '86~', b'x')

    def named(name):
        return inputs.join_lines(rng, [b'begin 86~ ' + name] + abc[1:], 'crlf')

    def case(name, args, **kw):
        files = kw.pop('files', {'mail.txt': mail})
        return Case(name='fail-dezarn-' + name, program='dezarn', group='dezarn failures', args=args,
                    files=files, **kw)

    cases = [
        case('no-argument', []),
        case('two-arguments', ['mail.txt', 'mail.txt']),
        case('help', ['--help']),
        case('version', ['--version']),
        case('missing-input', ['missing.txt']),
        case('directory-input', ['dir'], dirs={'dir': 0o755}),
        case('stdout-full', ['mail.txt'], stdout='full'),
        case('stdout-closed', ['mail.txt'], stdout='closed'),
        case('file-size-limit', ['big.txt'], files={'big.txt': big}, file_size_limit=100000),
        case('file-size-limit-signal', ['big.txt'], files={'big.txt': big}, file_size_limit=100000,
             file_size_signal=True),
        case('name-in-a-missing-directory', ['in.txt'], files={'in.txt': named(b'nodir/x')}),
        case('name-is-a-directory', ['in.txt'], files={'in.txt': named(b'dir')}, dirs={'dir': 0o755}),
        case('absolute-name', ['in.txt'], files={'in.txt': named(b'/tmp/x')}),
        case('name-with-dot-dot', ['in.txt'], files={'in.txt': named(b'sub/../../x')}, dirs={'sub': 0o755}),
        case('existing-file-overwritten', ['in.txt'], files={'in.txt': named(b'x'), 'x': b'old bytes, more of them'}),
        case('name-through-a-link', ['in.txt'], files={'in.txt': named(b'link')}, links={'link': 'target'}),
        case('interrupted', ['in.fifo'], files={}, interrupt=cut, interrupt_fifo='in.fifo'),
    ]
    cases.append(case('unwritable-directory', ['mail.txt'], dirs={'.': 0o555}, as_nobody=nobody))
    return both_locales(cases)


def enzarn_failures(nobody):
    rng = random.Random(5)
    f = inputs.random_data(rng, 100000)

    def case(name, args, **kw):
        files = kw.pop('files', {'f': f, 'g': b'abc'})
        return Case(name='fail-enzarn-' + name, program='enzarn', group='enzarn failures', args=args,
                    files=files, **kw)

    cases = [
        case('no-argument', []),
        case('help', ['--help']),
        case('version', ['--version']),
        case('switch-only', ['-4649']),
        case('mistyped-switch', ['-24', 'g']),
        case('missing-file-among-others', ['g', 'missing', '-24~', 'f']),
        case('directory-among-others', ['-4649', 'dir', 'g'], dirs={'dir': 0o755}),
        case('stdout-full', ['f', 'g'], stdout='full'),
        case('stdout-closed', ['f', 'g'], stdout='closed'),
        case('file-size-limit', ['f', 'g'], file_size_limit=50000),
        case('file-size-limit-signal', ['f', 'g'], file_size_limit=50000, file_size_signal=True),
        case('file-of-4-gib', ['big', 'g'], sparse={'big': 1 << 32}, unchecked=['big']),
        case('file-named-like-a-switch', ['./-4649', '-24~', './--help'], files={'-4649': b'x', '--help': b'y'}),
    ]
    cases.append(case('unreadable-file', ['f', 'locked/g'], files={'f': f, 'locked/g': b'abc'},
                      dirs={'locked': 0o000}, as_nobody=nobody))
    return both_locales(cases)


def failure_cases(tools):
    nobody = os.getuid() == 0  # root passes every mode, so its runs of those cases drop to nobody
    return dezarnx_failures(tools, nobody) + dezarn_failures(tools, nobody) + enzarn_failures(nobody)
