"""The generated cases: one random input each, run with a few option sets drawn for it.

Input INDEX of a program is made from its own generator, seeded by the run's seed, the
program and the index, so any one input can be made again without the others.
"""
import random

import inputs
from sandbox import Case

DEZARNX_OPTIONS = [[], ['-m'], ['-m', '-l'], ['-n'], ['-k'], ['-m', '-k'], ['-p', '0'], ['-O', 'out'], ['-U']]
LOCALES = ['C', 'C.UTF-8']
LOCALE_TAGS = {'C': 'c', 'C.UTF-8': 'u'}  # in case names
RUNS_PER_INPUT = 3


def generator(seed, program, index):
    return random.Random('%d:%s:%d' % (seed, program, index))


def single(rng, text, suffix='.txt'):
    """One text as dezarnx's input: a file named on the command line, standard input, or
    two files when it is cut in two at a line (a file that continues into the next input)."""
    r = rng.random()
    if r < 0.1:
        return {}, [], text
    if r < 0.2 and text.count(b'\n') > 2:
        lines = text.split(b'\n')
        cut = rng.randrange(1, len(lines))
        return ({'mail1' + suffix: b'\n'.join(lines[:cut]) + b'\n', 'mail2' + suffix: b'\n'.join(lines[cut:])},
                ['mail1' + suffix, 'mail2' + suffix], None)
    return {'mail' + suffix: text}, ['mail' + suffix], None


def several(rng, messages):
    """Articles as one mailbox, as an rnews batch, as files named in order, or as a
    wildcard dezarnx expands."""
    r = rng.random()
    if r < 0.4:
        return {'box.mbox': inputs.mbox(messages)}, ['box.mbox'], None
    if r < 0.5:
        batch = b''.join(b'#! rnews %d\n' % len(m) + m for m in messages)
        return {'batch.news': batch}, ['batch.news'], None
    names = ['part%02d.txt' % (i + 1) for i in range(len(messages))]
    files = dict(zip(names, messages))
    if r < 0.9:
        return files, names, None
    return files, ['part*.txt'], None


def zarn_text(tools, rng, n):
    text = inputs.join_lines(rng, inputs.text_mail(tools, rng, n))
    if rng.random() < 0.1:  # saved by hand, and not to its end
        text = text[:rng.randrange(len(text))]
    return single(rng, text)


def reencoded(tools, rng, n):
    return single(rng, inputs.reencoded_mail(tools, rng, n), '.eml')


def postings(tools, rng, n, make):
    """The articles of a file posted in parts; now and then another posting's among them."""
    articles = make(n)
    if rng.random() < 0.25:
        articles = inputs.interleaved(rng, articles, make(n + 100))
    return several(rng, articles)


def zarn_parts(tools, rng, n):
    return postings(tools, rng, n, lambda k: inputs.zarn_posting(tools, rng, k))


def uuencode(tools, rng, n):
    if rng.random() < 0.3:
        return postings(tools, rng, n, lambda k: inputs.uuenview_posting(tools, rng, k, 'u'))
    return single(rng, inputs.join_lines(rng, inputs.text_mail(tools, rng, n, uu_share=0.8)))


def xxencode(tools, rng, n):
    return postings(tools, rng, n, lambda k: inputs.uuenview_posting(tools, rng, k, 'x'))


def yenc(tools, rng, n):
    return postings(tools, rng, n, lambda k: inputs.uuenview_posting(tools, rng, k, 'y'))


def mime(tools, rng, n):
    return single(rng, inputs.mime_bytes(tools, rng, n), '.eml')


def partial(tools, rng, n):
    return several(rng, inputs.partial_messages(tools, rng, n))


def mailbox(tools, rng, n):
    messages = []
    for i in range(rng.randrange(2, 5)):
        if rng.random() < 0.6:
            messages.append(inputs.mime_bytes(tools, rng, n * 10 + i))
        else:
            messages.append(inputs.join_lines(rng, inputs.text_mail(tools, rng, n * 10 + i, 0.3), 'lf'))
    return {'box.mbox': inputs.mbox(messages)}, ['box.mbox'], None


def broken(tools, rng, n):
    return single(rng, inputs.broken_mime(tools, rng, n), '.eml')


# The families of dezarnx inputs, how often each is drawn, and whether it is mail (then
# one of the option sets drawn reads it with -m).
FAMILIES = [
    ('zarn text', 6, zarn_text, False),
    ('zarn text in parts', 2, zarn_parts, False),
    ('re-encoded zarn text', 2, reencoded, False),
    ('uuencode', 3, uuencode, False),
    ('xxencode', 2, xxencode, True),
    ('yEnc', 2, yenc, True),
    ('MIME', 4, mime, True),
    ('message/partial', 2, partial, True),
    ('mailbox', 2, mailbox, True),
    ('broken MIME', 2, broken, True),
]


def option_sets(rng, mail):
    chosen = rng.sample(DEZARNX_OPTIONS, RUNS_PER_INPUT)
    if mail and not any('-m' in o for o in chosen):
        chosen[0] = rng.choice([o for o in DEZARNX_OPTIONS if '-m' in o])
    return chosen


def dezarnx_cases(tools, seed, index):
    rng = generator(seed, 'dezarnx', index)
    family, _, make, mail = rng.choices(FAMILIES, weights=[f[1] for f in FAMILIES])[0]
    files, names, stdin = make(tools, rng, index)
    cases = []
    for k, options in enumerate(option_sets(rng, mail)):
        cases.append(Case(name='dezarnx-%04d-%d' % (index, k), program='dezarnx',
                          group='dezarnx ' + family, options=' '.join(options) or 'none',
                          args=options + names, files=files, stdin=stdin, locale=rng.choice(LOCALES)))
    return cases


def dezarn_cases(tools, seed, index):
    """Zarn text of random files, in mails or alone, whole or damaged, in both locales."""
    rng = generator(seed, 'dezarn', index)
    lines = inputs.prose(rng) if rng.random() < 0.6 else []
    for _ in range(rng.choice([1, 1, 2, 3])):
        lines += inputs.zarn_file(tools, rng)
        lines += inputs.prose(rng, rng.randrange(3))
    files = {'in.txt': inputs.join_lines(rng, lines)}
    dirs = {}
    if rng.random() < 0.5:
        dirs = {'sub': 0o755, 'dir': 0o755, 'dir/sub': 0o755}
    if rng.random() < 0.2:
        files['a.txt'] = b'there before\n'
    return [Case(name='dezarn-%04d-%s' % (index, LOCALE_TAGS[locale]), program='dezarn', group='dezarn zarn text',
                 options='', args=['in.txt'], files=files, dirs=dirs, locale=locale) for locale in LOCALES]


ENZARN_NAMES = ['a.bin', 'data', 'x.txt', 'my file.dat', '-4649', '--help', '写真.jpg',
                'ソフト.txt', 'ﾃｽﾄ', '😀.png', 'long name of a file.tar.gz']


def enzarn_cases(tools, seed, index):
    """Random files through the three types, the switches between them, both locales."""
    rng = generator(seed, 'enzarn', index)
    files, args = {}, []
    for _ in range(rng.choice([1, 1, 2, 3, 4])):
        if rng.random() < 0.5:
            args.append(rng.choice(['-4649', '-86~', '-24~']))
        name = rng.choice(ENZARN_NAMES)
        if rng.random() < 0.1:
            name = name.encode('cp932', 'replace').decode('utf-8', 'surrogateescape')  # a Shift-JIS name on disk
        files[name] = inputs.random_data(rng)
        args.append('./' + name if name.startswith('-') or rng.random() < 0.1 else name)
    if rng.random() < 0.2:
        args.append(rng.choice(['-86~', 'sub/' + next(iter(files))]))
    dirs = {'sub': 0o755}
    for name, data in list(files.items()):
        files['sub/' + name] = data
    return [Case(name='enzarn-%04d-%s' % (index, LOCALE_TAGS[locale]), program='enzarn', group='enzarn random files',
                 options='', args=args, files=files, dirs=dirs, locale=locale) for locale in LOCALES]
