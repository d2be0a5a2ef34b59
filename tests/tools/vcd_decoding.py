"""Reading a velmar3 --vcd recording, and sigrok-cli's decoders' annotations of it."""
import re
import subprocess

UNITS_PS = {"ps": 1, "ns": 1000, "us": 10**6, "ms": 10**9}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Vcd:
    def __init__(self, path):
        with open(path, encoding="ascii") as f:
            text = f.read()
        head, sep, body = text.partition("$enddefinitions $end")
        check(sep, "no $enddefinitions")
        m = re.search(r"\$timescale\s+(\d+)\s*(\w+)\s+\$end", head)
        check(m, "no $timescale")
        self.unit_ps = int(m.group(1)) * UNITS_PS[m.group(2)]
        self.comment = re.search(r"\$comment(.*?)\$end", head, re.S).group(1)
        self.names = {}
        for code, name in re.findall(r"\$var wire 1 (\S+) (\S+) \$end", head):
            self.names[code] = name
        self.scopes = re.findall(r"\$scope module (\S+) \$end", head)
        self.changes = {name: [] for name in self.names.values()}
        time = 0
        for token in body.split():
            if token[0] == "#":
                time = int(token[1:])
            elif token[0] in "01":
                self.changes[self.names[token[1:]]].append((time, token[0] == "1"))
        self.end = time

    def rises(self, name):
        return [t for t, v in self.changes[name] if v and t > 0]

    def lows(self, name):
        """(fall, rise) of every low period; one that the file starts with falls at 0."""
        periods, fell = [], None
        for t, v in self.changes[name]:
            if not v:
                fell = t
            elif v and fell is not None:
                periods.append((fell, t))
                fell = None
        return periods

    def value_at(self, name, time):
        value = None
        for t, v in self.changes[name]:
            if t > time:
                break
            value = v
        return value


def sigrok(args, vcd_path, *decoder):
    """Annotations as (start sample, end sample, text); a word on stderr is a failure."""
    run = subprocess.run([args.sigrok, "-i", vcd_path, "-I", "vcd", "--protocol-decoder-samplenum",
                          *decoder], capture_output=True, text=True)
    check(run.returncode == 0 and not run.stderr.strip(),
          "sigrok-cli %s: status %d: %s" % (" ".join(decoder), run.returncode, run.stderr.strip()))
    out = []
    for line in run.stdout.splitlines():
        m = re.match(r"(\d+)-(\d+) [\w-]+: (.*)$", line)
        check(m, "sigrok-cli printed %r" % line)
        out.append((int(m.group(1)), int(m.group(2)), m.group(3)))
    return out


def number(value):
    """A number of a machine file: a JSON number or a string such as "0x7809"."""
    return int(value, 0) if isinstance(value, str) else int(value)


def count_in(times, start, end):
    return sum(1 for t in times if start <= t <= end)
