#!/usr/bin/env python3
"""Runs two builds of enzarn, dezarn and dezarnx on the same inputs and compares what they
do, byte for byte: the files left behind (names, bytes, modes), standard output, standard
error and the exit status.

usage: differential.py [--seed N] [--count N] [--jobs N] [--keep DIR] [--only TEXT] OLD NEW
       differential.py --replay KEPT_CASE BUILD

OLD and NEW are directories holding the three programs (e.g. /work/baseline/build and
build). The inputs are the repository's fixtures, COUNT generated inputs for dezarnx (and a
third as many for dezarn and for enzarn) made from SEED, and the failure cases. Prints one
line a program and kind, then each difference with its command and a short diff; the inputs
and both runs of each difference are kept below DIR for --replay. Exit status: 0 when every
run was identical, 1 on any difference, 2 when the harness itself could not run.
"""
import argparse
import collections
import multiprocessing
import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import failures  # noqa: E402
import fixtures  # noqa: E402
import generated  # noqa: E402
import inputs  # noqa: E402
import sandbox  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
CASES_PER_TASK = 8


class Worker:
    """What every process of the pool holds: the two builds, the scratch space, the tools."""
    builds = None
    scratch = None
    kept = None
    only = None
    keep_all = False
    tools = None


def start_worker(builds, scratch, kept, only, keep_all):
    Worker.builds, Worker.scratch, Worker.kept, Worker.only = builds, scratch, kept, only
    Worker.keep_all = keep_all
    Worker.tools = inputs.Tools(os.path.join(builds[0][1], 'enzarn'),
                                os.path.join(scratch, 'tools-%d' % os.getpid()))


def run_cases(cases):
    outcomes = []
    for case in cases:
        if Worker.only and Worker.only not in case.group and Worker.only not in case.name:
            continue
        lines, (status, made), home = sandbox.run_both(case, Worker.builds, Worker.scratch)
        kept = sandbox.keep(case, home, Worker.kept) if lines or Worker.keep_all else None
        sandbox.remove_tree(home)
        outcomes.append({'group': case.group, 'program': case.program, 'options': case.options,
                         'status': status, 'made': made, 'command': case.command_line(),
                         'name': case.name, 'lines': lines, 'kept': kept})
    return outcomes


MAKERS = {'dezarnx': generated.dezarnx_cases, 'dezarn': generated.dezarn_cases,
          'enzarn': generated.enzarn_cases}


def run_task(task):
    """A task is a list of cases, or (program, seed, index): a generated input."""
    try:
        if isinstance(task, tuple):
            program, seed, index = task
            return run_cases(MAKERS[program](Worker.tools, seed, index)), None
        return run_cases(task), None
    except Exception:  # the harness's own fault: reported, and the run goes on
        return [], 'task %s failed:\n%s' % (task if isinstance(task, tuple) else task[0].name,
                                            traceback.format_exc())


def check_build(directory):
    for program in sandbox.PROGRAMS:
        if not os.access(os.path.join(directory, program), os.X_OK):
            return '%s: no %s here' % (directory, program)
    if os.path.exists(os.path.join(directory, 'dezarnx.cfg')):
        return '%s: dezarnx.cfg would give its options to every run; move it away' % directory
    return None


def scratch_space():
    top = '/dev/shm' if os.access('/dev/shm', os.W_OK) else tempfile.gettempdir()
    scratch = tempfile.mkdtemp(prefix='zarn-differential-', dir=top)
    os.chmod(scratch, 0o755)  # runs as an unprivileged user pass through it
    return scratch


def summary_line(label, outcomes):
    same = sum(1 for o in outcomes if not o['lines'])
    statuses = collections.Counter(o['status'] for o in outcomes)
    shown = ', '.join('%s ×%d' % (s, n) for s, n in sorted(statuses.items(), key=lambda x: str(x[0])))
    made = sum(1 for o in outcomes if o['made'])
    return '%s: %d runs, %d identical   (old build: status %s; files made in %d)' % (
        label, len(outcomes), same, shown, made)


def report(outcomes, shown):
    by_group = collections.defaultdict(list)
    by_options = collections.defaultdict(list)
    for o in outcomes:
        by_group[o['group']].append(o)
        if o['program'] == 'dezarnx' and o['options']:
            by_options['dezarnx ' + o['options']].append(o)
    for group in sorted(by_group):
        print(summary_line(group, by_group[group]))
    print()
    for options in sorted(by_options):
        print(summary_line(options, by_options[options]))
    differing = [o for o in outcomes if o['lines']]
    for i, o in enumerate(sorted(differing, key=lambda o: o['name'])):
        if i == shown:
            print('\nThe other differences, without their diffs (--show sets how many have one):')
        if i < shown:
            print('\nDIFFERENT %s: %s' % (o['name'], o['command']))
            print('  kept in %s' % o['kept'])
            print('\n'.join(o['lines']))
        else:
            print('DIFFERENT %s: %s' % (o['name'], o['command']))
    return differing


def tasks_of(cases):
    return [cases[i:i + CASES_PER_TASK] for i in range(0, len(cases), CASES_PER_TASK)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--count', type=int, default=300, help='generated inputs for dezarnx')
    parser.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument('--keep', help='where the differences are kept (default: a new directory)')
    parser.add_argument('--only', help='run only the cases whose kind or name holds this text')
    parser.add_argument('--show', type=int, default=40, help='differences shown with their diffs')
    parser.add_argument('--keep-all', action='store_true', help='keep every case, not only the differences')
    parser.add_argument('--replay', metavar='KEPT_CASE', help='run one kept case again with BUILD')
    parser.add_argument('builds', nargs='+', metavar='BUILD')
    args = parser.parse_args()

    if args.replay:
        if len(args.builds) != 1:
            parser.error('--replay takes one build')
        sandbox.replay(args.replay, os.path.abspath(args.builds[0]))
        return 0
    if len(args.builds) != 2:
        parser.error('give the old build and the new one')
    builds = [('old', os.path.abspath(args.builds[0])), ('new', os.path.abspath(args.builds[1]))]
    for _, directory in builds:
        problem = check_build(directory)
        if problem:
            print('differential: ' + problem, file=sys.stderr)
            return 2
    for tool in ('uuencode', 'uuenview', 'iconv'):
        if shutil.which(tool) is None:
            print('differential: %s is needed to make the inputs' % tool, file=sys.stderr)
            return 2

    started = time.monotonic()
    scratch = scratch_space()
    if args.keep:
        kept = os.path.abspath(args.keep)
        os.makedirs(kept, exist_ok=True)
    else:
        kept = tempfile.mkdtemp(prefix='zarn-differential-kept-')
        os.chmod(kept, 0o755)  # a replay as an unprivileged user passes through it
    try:
        start_worker(builds, scratch, kept, args.only, args.keep_all)
        fixed = fixtures.fixture_cases(REPO, scratch) + failures.failure_cases(Worker.tools)
        names = collections.Counter(c.name for c in fixed)
        assert max(names.values()) == 1, [n for n, k in names.items() if k > 1]  # runs share no directory
        tasks = tasks_of(fixed)
        third = max(1, args.count // 3)
        for program, count in (('dezarnx', args.count), ('dezarn', third), ('enzarn', third)):
            tasks += [(program, args.seed, i) for i in range(count)]
        outcomes, troubles = [], []
        with multiprocessing.Pool(args.jobs, start_worker, (builds, scratch, kept, args.only, args.keep_all)) as pool:
            for done, trouble in pool.imap_unordered(run_task, tasks):
                outcomes += done
                if trouble:
                    troubles.append(trouble)
    finally:
        sandbox.remove_tree(scratch)
    differing = report(outcomes, args.show)
    for trouble in troubles:
        print('\nHARNESS ' + trouble)
    print('\n%d runs of each build, %d different, in %.1f s (seed %d, count %d)' % (
        len(outcomes), len(differing), time.monotonic() - started, args.seed, args.count))
    if not os.listdir(kept):
        os.rmdir(kept)
    elif differing:
        print('kept in %s; replay one with: %s --replay %s/NAME BUILD' % (kept, sys.argv[0], kept))
    if troubles:
        return 2
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
