"""The cases made from the files the repository holds: the example mail and the two files
in it, every seed of the fuzz targets, and the mails tests/mime/python_mails.py writes."""
import os
import subprocess
import sys

from generated import DEZARNX_OPTIONS, LOCALES, LOCALE_TAGS
from sandbox import Case

# Fuzz targets whose seeds are a reader's input after a prefix of option bytes.
PREFIXES = {'dezarn': 1, 'scan_stream': 2, 'scan_mail': 2, 'mime_reader': 1, 'xdecode': 1}


def slug(path):
    return path.replace('/', '_').replace('~', '')


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def inputs_of_seed(target, data):
    """The inputs a seed stands for: its bytes as they are, and the reader's input within it
    (cut in two where the target cuts it, and yEnc seeds at their NUL between inputs)."""
    yield 'raw', [data]
    if target in PREFIXES and len(data) > PREFIXES[target]:
        text = data[PREFIXES[target]:]
        if target == 'scan_mail' and data[0] & 0x20:
            cut = len(text) * data[1] // 256
            yield 'inputs', [text[:cut], text[cut:]]
        else:
            yield 'input', [text]
    if target == 'yenc_parts' and b'\0' in data:
        yield 'inputs', data.split(b'\0')


def dezarnx_case(name, group, options, paths, contents, locale):
    return Case(name=name, program='dezarnx', group=group, options=' '.join(options) or 'none',
                args=options + paths, files=dict(zip(paths, contents)), locale=locale)


def corpus_cases(repo):
    cases = []
    top = os.path.join(repo, 'fuzz', 'corpus')
    for target in sorted(os.listdir(top)):
        folder = os.path.join(top, target)
        if not os.path.isdir(folder):
            continue
        for seed in sorted(os.listdir(folder)):
            rel = 'fuzz/corpus/%s/%s' % (target, seed)
            data = read(os.path.join(folder, seed))
            for form, pieces in inputs_of_seed(target, data):
                paths = [rel] if len(pieces) == 1 else ['%s.%d' % (rel, i + 1) for i in range(len(pieces))]
                for options in ([], ['-m']):
                    for locale in LOCALES:
                        name = 'seed-%s-%s-%s%s' % (slug(rel), form, 'm' if options else 'plain', LOCALE_TAGS[locale])
                        cases.append(dezarnx_case(name, 'dezarnx fuzz seeds', options, paths, pieces, locale))
                if len(pieces) == 1:
                    cases.append(Case(name='seed-%s-%s-dezarn' % (slug(rel), form), program='dezarn',
                                      group='dezarn fuzz seeds', args=[rel], files={rel: pieces[0]},
                                      dirs={'sub': 0o755}))
            cases.append(Case(name='seed-%s-enzarn' % slug(rel), program='enzarn', group='enzarn fuzz seeds',
                              args=['-4649', rel, '-86~', rel, '-24~', rel], files={rel: data}))
    return cases


def example_cases(repo):
    mail = 'examples/mail.txt'
    files = {p: read(os.path.join(repo, p)) for p in (mail, 'examples/greeting.txt', 'examples/notes.txt')}
    cases = []
    for locale in LOCALES:
        for i, options in enumerate(DEZARNX_OPTIONS):
            cases.append(dezarnx_case('example-dezarnx-%d%s' % (i, LOCALE_TAGS[locale]), 'dezarnx examples', options,
                                      [mail], [files[mail]], locale))
        cases.append(Case(name='example-dezarn-' + LOCALE_TAGS[locale], program='dezarn', group='dezarn examples',
                          args=[mail], files={mail: files[mail]}, locale=locale))
        for ztype in ('-4649', '-86~', '-24~'):
            cases.append(Case(name='example-enzarn%s-%s' % (ztype[1:3], LOCALE_TAGS[locale]), program='enzarn',
                              group='enzarn examples', files=files, locale=locale,
                              args=[ztype, 'examples/greeting.txt', 'examples/notes.txt']))
    return cases


def python_mail_cases(repo, directory):
    """The mails of the MIME peer tests, written afresh by their script."""
    os.makedirs(directory)
    # Its boundaries and the date of its mailbox's From lines are made fixed here.
    fixed = ('import random, runpy, sys, time\n'
             'random.seed(22)\n'
             'clock = time.gmtime\n'
             'time.gmtime = lambda t=None: clock(946684800)\n'
             'sys.argv = sys.argv[1:]\n'
             'runpy.run_path(sys.argv[0], run_name="__main__")\n')
    subprocess.run([sys.executable, '-c', fixed, os.path.join(repo, 'tests', 'mime', 'python_mails.py'), directory],
                   check=True, env={'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'TZ': 'UTC'})
    cases = []
    for mail in sorted(f for f in os.listdir(directory) if f.endswith('.eml')):
        contents = [read(os.path.join(directory, mail))]
        for i, options in enumerate(DEZARNX_OPTIONS):
            for locale in LOCALES:
                cases.append(dezarnx_case('python-%s-%d%s' % (mail[:-4], i, LOCALE_TAGS[locale]), 'dezarnx Python mails',
                                          options, [mail], contents, locale))
    return cases


def fixture_cases(repo, scratch):
    return example_cases(repo) + corpus_cases(repo) + python_mail_cases(repo, os.path.join(scratch, 'python-mails'))
