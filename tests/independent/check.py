#!/usr/bin/env python3
"""Compares ordalis-exif with the independent reader, byte for byte, on real and forged photos.

Usage: python3 check.py --tool PATH_TO_ordalis-exif [--corpus DIR] [--tool-version VERSION] [--keep]
                       [--locale NAME [--separator SEP]]
Prints each mismatch, then "N passed, M failed"; exits 1 when anything differs,
2 when it cannot run, and 77 (a skip) when the locale asked for is not installed.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

# The runner must leave nothing behind in the source tree, compiled modules included.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import forge  # noqa: E402
import reference_exif  # noqa: E402

TOOL_TIMEOUT_SECONDS = 60
SHOWN_LINE_BYTES = 300
SKIPPED = 77


def run_tool(tool, arguments, locale_name):
    env = dict(os.environ, LC_ALL=locale_name)
    try:
        done = subprocess.run([tool] + arguments, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=env, timeout=TOOL_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "timed out after %d s" % TOOL_TIMEOUT_SECONDS
    return done.stdout, done.returncode


def shown(line):
    if line is None:
        return "(no line)"
    text = repr(line[:SHOWN_LINE_BYTES])
    return text + (" ..." if len(line) > SHOWN_LINE_BYTES else "")


def difference(tool_result, reference_result):
    """A few lines saying how the two results differ; empty when they agree."""
    tool_out, tool_status = tool_result
    ref_out, ref_status = reference_result
    if tool_out is None:
        return ["tool: %s" % tool_status]
    report = []
    if tool_status != ref_status:
        report.append("exit status: tool %s, reference %s" % (tool_status, ref_status))
    if tool_out != ref_out:
        tool_lines = tool_out.split(b"\n")
        ref_lines = ref_out.split(b"\n")
        i = 0
        while i < min(len(tool_lines), len(ref_lines)) and tool_lines[i] == ref_lines[i]:
            i += 1
        at = lambda lines: lines[i] if i < len(lines) else None
        report.append("first difference at output line %d" % (i + 1))
        report.append("  tool:      %s" % shown(at(tool_lines)))
        report.append("  reference: %s" % shown(at(ref_lines)))
    return report


def cases(work, corpus):
    """(name, arguments) of every command line to compare."""
    folder = os.path.join(work, "forged")
    os.mkdir(folder)
    names = forge.forge_into(folder, corpus)
    result = [(name, [os.path.join(folder, name)]) for name in names]
    if corpus is not None and os.path.isdir(corpus):
        for path in sorted(forge.corpus_files(corpus)):
            result.append((os.path.relpath(path, corpus), [path]))
    elif corpus is None:
        print("no corpus folder given: real photos skipped")
    else:
        print("corpus folder %s not found: real photos skipped" % corpus)
    motorola = next(n for n in names if "typical_mm" in n)
    intel = next(n for n in names if "typical_ii" in n)
    result += [
        ("folder", [folder]),
        ("folder with trailing slash", [folder + "/"]),
        ("folder named like a photo", [os.path.join(folder, "folder.jpg")]),
        ("no argument", []),
        ("missing file among others", [os.path.join(folder, intel), os.path.join(folder, "missing.jpg"),
                                      os.path.join(folder, motorola)]),
        ("dangling link", [os.path.join(folder, "dangling.jpg")]),
        ("link to a photo", [os.path.join(folder, "link.jpg")]),
        ("file not named .jpg", [os.path.join(folder, "not_a_photo.txt")]),
        ("relative path", [os.path.relpath(os.path.join(folder, intel))]),
        ("path with doubled and dot parts", [folder + "//./" + motorola]),
        ("folder given with a dot part", [folder + "/."]),
        ("help", ["--help"]),
        ("short help", ["-h"]),
        ("help after a file", [os.path.join(folder, intel), "-h"]),
        ("unknown option", ["-x", os.path.join(folder, intel)]),
        ("options ended", ["--", os.path.join(folder, "-dash.jpg")]),
        ("options ended, nothing after", ["--"]),
        ("a name like an option", ["-dash.jpg"]),
        ("a name that forges lines", [os.path.join(folder, "new\n== forged true\n0\tline.jpg")]),
        ("byte orders in turn", [os.path.join(folder, n) for n in (motorola, intel, motorola, names[0], intel)]),
    ]
    if reference_exif.VERSION is not None:
        result.append(("version", ["--version"]))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the ordalis-exif executable")
    parser.add_argument("--corpus", help="folder of real photos, walked recursively")
    parser.add_argument("--keep", action="store_true", help="keep the folder of forged files")
    parser.add_argument("--tool-version", help="the version that the tool's --version prints")
    parser.add_argument("--locale", default="C", help="the locale the tool runs under (default C)")
    parser.add_argument("--separator", help="the decimal separator that locale must give")
    options = parser.parse_args()
    reference_exif.VERSION = options.tool_version
    if not os.access(options.tool, os.X_OK) or os.path.isdir(options.tool):
        print("no executable tool at %s" % options.tool)
        return 2
    separator = reference_exif.locale_decimal_separator(options.locale)
    if separator is None:
        print("locale %s is not installed here (see locale -a); bash scripts/test generates it"
              % options.locale)
        return SKIPPED
    if options.separator is not None and separator != options.separator.encode("utf-8"):
        print("locale %s writes numbers with %r, not %r" % (options.locale, separator, options.separator))
        return 2
    reference_exif.set_decimal_separator(separator)
    print("tool run under LC_ALL=%s, numbers written with %r" % (options.locale, separator.decode("utf-8")))

    work = tempfile.mkdtemp(prefix="ordalis-exif-check-")
    try:
        todo = cases(work, options.corpus)
        passed = failed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            runs = [pool.submit(run_tool, options.tool, arguments, options.locale) for _, arguments in todo]
            for (name, arguments), run in zip(todo, runs):
                ref_out, _, ref_status = reference_exif.run([os.fsencode(a) for a in arguments])
                report = difference(run.result(), (ref_out, ref_status))
                if report:
                    failed += 1
                    print("MISMATCH %s: %s" % (name, " ".join(arguments)))
                    for line in report:
                        print("  " + line)
                else:
                    passed += 1
    finally:
        if options.keep:
            print("forged files kept in %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
