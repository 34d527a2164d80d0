"""One run of one program in a directory of its own, and the comparison of two such runs.

A case is laid out in BOX (work/ is the working directory, tmp/ is TMPDIR, home/ is HOME),
run with one build, and BOX is then moved aside with the run's standard output, standard
error and status beside it. The other build runs in a fresh BOX at the same absolute path,
so that nothing a program prints about where it runs can differ between the two.
"""
import array
import dataclasses
import difflib
import errno
import fcntl
import json
import os
import resource
import select
import shutil
import signal
import stat
import subprocess
import termios
import time
from dataclasses import dataclass, field

PROGRAMS = ('enzarn', 'dezarn', 'dezarnx')
NOBODY = 65534
TIMEOUT = 30  # seconds; a run that takes longer is reported as a hang
DIFF_LINES = 12  # lines of a unified diff shown per stream
LINE_WIDTH = 150  # characters shown of a line that differs


def printable(name):
    """A name (str or bytes) for the report: UTF-8 as it is, other bytes as escapes."""
    raw = os.fsencode(name)
    text = raw.decode('utf-8', 'backslashreplace')
    return ''.join(c if c.isprintable() else repr(c)[1:-1] for c in text)


@dataclass
class Case:
    name: str                 # unique and usable as a file name
    program: str              # one of PROGRAMS
    group: str                # the summary line it counts in
    options: str = ''         # its option set, for the summary by options
    args: list = field(default_factory=list)       # str, or bytes for names in other spellings
    files: dict = field(default_factory=dict)      # path below work/ -> bytes
    dirs: dict = field(default_factory=dict)       # path below work/ -> mode, set once all is in
    links: dict = field(default_factory=dict)      # path below work/ -> target
    sparse: dict = field(default_factory=dict)     # path below work/ -> size, a file of holes
    unchecked: list = field(default_factory=list)  # paths whose bytes are not compared
    locale: str = 'C'
    stdin: bytes = None       # None: /dev/null
    stdout: str = 'file'      # 'file', 'full' (/dev/full) or 'closed' (a pipe nobody reads)
    file_size_limit: int = None
    file_size_signal: bool = False  # with the limit: SIGXFSZ at its default action, else ignored
    as_nobody: bool = False   # run as an unprivileged user (so that modes bind when we are root)
    interrupt: bytes = None   # these bytes go down a pipe, then SIGINT once they are read
    interrupt_fifo: str = None  # the pipe is this FIFO below work/ in place of standard input

    def command_line(self):
        """The command as a shell would show it, for the report."""
        def quote(a):
            s = printable(a)
            if s and all(c.isalnum() or c in '-_./~=:,+' for c in s):
                return s
            return "'" + s.replace("'", "'\\''") + "'"
        words = [f'LC_ALL={self.locale}', self.program] + [quote(a) for a in self.args]
        if self.interrupt is not None:
            words.append('(SIGINT once the input is read)' if self.interrupt_fifo else
                         '< (pipe; SIGINT once the input is read)')
        elif self.stdin is not None:
            words.append('< stdin')
        if self.stdout == 'full':
            words.append('> /dev/full')
        elif self.stdout == 'closed':
            words.append('| (closed)')
        if self.file_size_limit is not None:
            words.insert(0, f'(RLIMIT_FSIZE {self.file_size_limit}'
                            f'{", SIGXFSZ default" if self.file_size_signal else ""})')
        if self.as_nobody:
            words.insert(0, '(as nobody)')
        return ' '.join(words)


@dataclass
class Run:
    status: int            # exit status, or -N for signal N
    hung: bool = False


def encode_json(case):
    """The case without its file contents, which stand in input/ beside it."""
    d = dataclasses.asdict(case)
    d['files'] = sorted(d['files'])
    d['args'] = [{'bytes': a.hex()} if isinstance(a, bytes) else a for a in d['args']]
    for key in ('stdin', 'interrupt'):
        if d[key] is not None:
            d[key] = d[key].hex()
    return json.dumps(d, indent=1, ensure_ascii=True)


def decode_json(text, input_dir):
    d = json.loads(text)
    d['files'] = {p: read_bytes(os.path.join(input_dir, p)) for p in d['files']}
    d['args'] = [bytes.fromhex(a['bytes']) if isinstance(a, dict) else a for a in d['args']]
    for key in ('stdin', 'interrupt'):
        if d[key] is not None:
            d[key] = bytes.fromhex(d[key])
    return Case(**d)


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def lay_out(case, box):
    """Makes BOX afresh: work/ with the case's files, an empty tmp/ and home/."""
    work = os.path.join(box, 'work')
    for d in (work, os.path.join(box, 'tmp'), os.path.join(box, 'home')):
        os.makedirs(d)
    for path in sorted(case.files):
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(case.files[path])
    for path, size in case.sparse.items():
        with open(os.path.join(work, path), 'wb') as f:
            f.truncate(size)
    for path, target in case.links.items():
        os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
        os.symlink(target, os.path.join(work, path))
    if case.interrupt_fifo:
        os.mkfifo(os.path.join(work, case.interrupt_fifo))
    # Modes last, so that a directory without write permission still got its contents.
    for path in sorted(case.dirs, reverse=True):
        full = os.path.join(work, path)
        os.makedirs(full, exist_ok=True)
        os.chmod(full, case.dirs[path])
    if case.as_nobody:
        for top, subdirs, names in os.walk(box):
            for n in [top] + [os.path.join(top, x) for x in subdirs + names]:
                os.lchown(n, NOBODY, NOBODY)


def environment(case, box):
    return {
        'PATH': '/usr/bin:/bin',
        'LC_ALL': case.locale,
        'TZ': 'UTC',
        'HOME': os.path.join(box, 'home'),
        'XDG_CONFIG_HOME': os.path.join(box, 'home', '.config'),
        'TMPDIR': os.path.join(box, 'tmp'),
    }


def child_setup(case):
    def setup():
        os.umask(0o022)
        if case.file_size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))
            if not case.file_size_signal:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if case.as_nobody:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
    return setup


def pipe_is_drained(fd, pid):
    """True when the child has read all that was written and sleeps waiting for more."""
    waiting = array.array('i', [0])
    fcntl.ioctl(fd, termios.FIONREAD, waiting)
    if waiting[0] != 0:
        return False
    try:
        with open(f'/proc/{pid}/stat') as f:
            state = f.read().rsplit(')', 1)[1].split()[0]
    except OSError:
        return False
    return state == 'S'


def open_fifo_for_writing(path, process):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # nobody has it open for reading yet
            if process.poll() is not None:
                return None
            time.sleep(0.002)
            continue
        os.set_blocking(fd, True)
        return fd
    return None


def write_all(fd, data, process, deadline):
    """Writes DATA as the child reads it; False when it stopped reading or ran out of time."""
    os.set_blocking(fd, False)
    view = memoryview(data)
    while view:
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        select.select([], [fd], [], 0.1)
        try:
            view = view[os.write(fd, view):]
        except BlockingIOError:
            continue
        except BrokenPipeError:
            return False
    return True


def interrupt(process, fd, data):
    """Writes DATA, waits until the child has read it and sleeps, then sends SIGINT. The
    pipe stays open for a moment after, so that a program that ends on the signal does so
    before it could see the end of its input; then it is closed."""
    deadline = time.monotonic() + TIMEOUT
    write_all(fd, data, process, deadline)
    calm = 0
    while calm < 5 and time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.01)
        calm = calm + 1 if pipe_is_drained(fd, process.pid) else 0
    if process.poll() is None:
        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            pass
    os.close(fd)


def standard_output(case, stdout_path):
    if case.stdout == 'full':
        return open('/dev/full', 'wb')
    if case.stdout == 'closed':
        read_end, write_end = os.pipe()
        os.close(read_end)
        return os.fdopen(write_end, 'wb')
    return open(stdout_path, 'wb')


def run_program(case, build, box, stdout_path, stderr_path):
    """Runs CASE's program of BUILD with its working directory in BOX."""
    piped = case.stdin is not None or (case.interrupt is not None and not case.interrupt_fifo)
    with standard_output(case, stdout_path) as out, open(stderr_path, 'wb') as err:
        process = subprocess.Popen([case.program] + case.args, executable=os.path.join(build, case.program),
                                   cwd=os.path.join(box, 'work'), env=environment(case, box),
                                   stdin=subprocess.PIPE if piped else subprocess.DEVNULL,
                                   stdout=out, stderr=err, close_fds=True, restore_signals=True,
                                   preexec_fn=child_setup(case))
    hung = False
    try:
        if case.interrupt is not None:
            if case.interrupt_fifo:
                fd = open_fifo_for_writing(os.path.join(box, 'work', case.interrupt_fifo), process)
            else:
                fd = os.dup(process.stdin.fileno())
                process.stdin.close()
                process.stdin = None
            if fd is not None:
                interrupt(process, fd, case.interrupt)
        process.communicate(case.stdin, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        hung = True
    if case.stdout != 'file':  # so that both sides have one to compare
        with open(stdout_path, 'wb'):
            pass
    return Run(process.returncode, hung)


def snapshot(top):
    """Every entry below TOP: its kind and mode, a file's size, a link's target."""
    entries = {}
    for here, subdirs, names in os.walk(top):
        subdirs.sort()
        for n in sorted(subdirs + names):
            full = os.path.join(here, n)
            rel = os.path.relpath(full, top)
            st = os.lstat(full)
            mode = stat.S_IMODE(st.st_mode)
            if stat.S_ISLNK(st.st_mode):
                entries[rel] = ('link', os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                entries[rel] = ('directory', oct(mode))
            elif stat.S_ISREG(st.st_mode):
                entries[rel] = ('file', oct(mode), st.st_size)
            else:
                entries[rel] = ('special', oct(mode), stat.S_IFMT(st.st_mode))
    return entries


def first_difference(a_path, b_path):
    """The offset of the first byte that differs between two files of one size, or None."""
    offset = 0
    with open(a_path, 'rb') as a, open(b_path, 'rb') as b:
        while True:
            x, y = a.read(1 << 20), b.read(1 << 20)
            if x != y:
                for i, (p, q) in enumerate(zip(x, y)):
                    if p != q:
                        return offset + i
                return offset + min(len(x), len(y))
            if not x:
                return None
            offset += len(x)


def around(path, offset):
    with open(path, 'rb') as f:
        f.seek(max(0, offset - 8))
        return f.read(24)


def compare_trees(old_top, new_top, unchecked):
    old, new = snapshot(old_top), snapshot(new_top)
    lines = []
    for rel in sorted(set(old) | set(new)):
        a, b = old.get(rel), new.get(rel)
        if a is None or b is None:
            lines.append(f'  only in {"new" if a is None else "old"}: {printable(rel)} {a or b}')
        elif a != b:
            lines.append(f'  {printable(rel)}: old {a}, new {b}')
        elif a[0] == 'file' and rel.split(os.sep, 1)[-1] not in unchecked:
            at = first_difference(os.path.join(old_top, rel), os.path.join(new_top, rel))
            if at is not None:
                lines.append(f'  {printable(rel)}: bytes differ from offset {at}: old '
                             f'{around(os.path.join(old_top, rel), at)!r}, new '
                             f'{around(os.path.join(new_top, rel), at)!r}')
    return lines


def stream_diff(label, old_path, new_path):
    a, b = read_bytes(old_path), read_bytes(new_path)
    if a == b:
        return []
    def shown(data):
        lines = [repr(x)[2:-1] for x in data.splitlines(keepends=True)]
        return [x if len(x) <= LINE_WIDTH else x[:LINE_WIDTH] + '...' for x in lines]
    diff = list(difflib.unified_diff(shown(a), shown(b), 'old', 'new', n=1, lineterm=''))
    more = len(diff) - DIFF_LINES
    at = first_difference(old_path, new_path)
    lines = [f'  {label} ({len(a)} and {len(b)} bytes), from offset {at} (line {a[:at].count(10) + 1}): '
             f'old {around(old_path, at)!r}, new {around(new_path, at)!r}']
    lines += ['    ' + d for d in diff[:DIFF_LINES]]
    if more > 0:
        lines.append(f'    ... {more} more lines')
    return lines


def describe(run):
    if run.hung:
        return f'hung (killed after {TIMEOUT} s)'
    if run.status < 0:
        return f'ended by signal {signal.Signals(-run.status).name}'
    return f'status {run.status}'


def run_both(case, builds, scratch):
    """Runs CASE with each build. Returns the lines that say how the runs differed (none
    when they were identical); the first build's status and whether it made anything; and
    the directory that holds both runs."""
    home = os.path.join(scratch, case.name)
    box = os.path.join(home, 'box')
    runs = {}
    made = None
    for side, build in builds:
        result = os.path.join(home, side)
        os.makedirs(result)
        lay_out(case, box)
        before = snapshot(box)
        runs[side] = run_program(case, build, box, os.path.join(result, 'stdout'),
                                 os.path.join(result, 'stderr'))
        if made is None:
            made = bool(snapshot(box).keys() - before.keys())
        os.rename(box, os.path.join(result, 'tree'))
    (old_side, _), (new_side, _) = builds
    old, new = os.path.join(home, old_side), os.path.join(home, new_side)
    lines = []
    if runs[old_side] != runs[new_side]:
        lines.append(f'  exit: old {describe(runs[old_side])}, new {describe(runs[new_side])}')
    elif runs[old_side].hung:
        lines.append(f'  both {describe(runs[old_side])}')
    lines += stream_diff('stdout', os.path.join(old, 'stdout'), os.path.join(new, 'stdout'))
    lines += stream_diff('stderr', os.path.join(old, 'stderr'), os.path.join(new, 'stderr'))
    lines += compare_trees(os.path.join(old, 'tree'), os.path.join(new, 'tree'), case.unchecked)
    first = runs[old_side]
    return lines, ('hung' if first.hung else first.status, made), home


def remove_tree(path):
    """Removes PATH, directories without permissions included."""
    def open_up(p):
        if os.path.isdir(p) and not os.path.islink(p):
            os.chmod(p, 0o700)
            for n in os.listdir(p):
                open_up(os.path.join(p, n))
    if os.path.lexists(path):
        open_up(path)
        shutil.rmtree(path)


def copy_entry(source, target):
    st = os.lstat(source)
    if stat.S_ISFIFO(st.st_mode):
        os.mkfifo(target, stat.S_IMODE(st.st_mode))
    elif st.st_size > 0 and st.st_blocks == 0:  # all holes: stays that way, not gigabytes of zeros
        with open(target, 'wb') as f:
            f.truncate(st.st_size)
        shutil.copystat(source, target)
    else:
        shutil.copy2(source, target)


def move_tree(source, target):
    """Moves a tree, to another file system too (FIFOs in it are made anew)."""
    try:
        os.rename(source, target)
    except OSError as e:
        if e.errno != errno.EXDEV:
            raise
        shutil.copytree(source, target, symlinks=True, copy_function=copy_entry)
        remove_tree(source)


def keep(case, home, kept):
    """Keeps both runs of CASE and its input below KEPT, for --replay."""
    target = os.path.join(kept, case.name)
    remove_tree(target)
    os.makedirs(target)
    for side in os.listdir(home):
        if side != 'box':
            move_tree(os.path.join(home, side), os.path.join(target, side))
    lay_out(dataclasses.replace(case, as_nobody=False), os.path.join(target, 'input'))
    with open(os.path.join(target, 'case.json'), 'w') as f:
        f.write(encode_json(case) + '\n')
    return target


def replay(kept_case, build):
    """Runs a kept case again with BUILD, in a box beside it, and prints what it did."""
    with open(os.path.join(kept_case, 'case.json')) as f:
        case = decode_json(f.read(), os.path.join(kept_case, 'input', 'work'))
    home = os.path.join(kept_case, 'replay')
    remove_tree(home)
    os.makedirs(home)
    box = os.path.join(home, 'box')
    lay_out(case, box)
    run = run_program(case, build, box, os.path.join(home, 'stdout'), os.path.join(home, 'stderr'))
    print(case.command_line())
    print(f'{describe(run)}; stdout and stderr in {home}, the files in {box}')
    return run
