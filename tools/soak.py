#!/usr/bin/env python3
"""Soak run: many fast xboard games, and what they leave in the engine.

Plays N games of Brindle against itself (two processes, moves relayed) and N games against
Fairy-Max, both series at once, each with an independent referee (Stockfish's move list for every
position). Reports faults as far as a GUI can tell them: an illegal or refused move, a crash, a
hang, a time forfeit, a false result claim, and output lines that make XBoard drop an engine.
Each Brindle process is measured at the start and at the end of its series: resident memory
(VmRSS) and open file descriptors. Exit status 1 when a Brindle process had a fault.

This is a benchmark, not a test: it takes minutes and its figures depend on the machine.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
GUI_FATAL = ("No such file", "not found", "Permission denied", "can't alloc", "unknown host",
             "No remote directory")
# Time measured through pipes includes the scheduling of several processes.
LATENCY_S = 0.25
MAX_PLIES = 300


class EngineDied(Exception):
    pass


class Process:
    """A program on pipes, read line by line with time limits."""

    def __init__(self, name, argv, workdir):
        self.name = name
        self.workdir = workdir
        self.err = open(os.path.join(workdir, "stderr.txt"), "wb")
        self.proc = subprocess.Popen(argv, cwd=workdir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, bufsize=0)
        self.buffer = b""
        self.seen = []  # every line read, for the GUI-fatal scan

    @property
    def pid(self):
        return self.proc.pid

    def send(self, text):
        try:
            self.proc.stdin.write(text.encode())
        except (BrokenPipeError, OSError):
            raise EngineDied(self.exit_text())

    def readline(self, timeout):
        """The next line without its end; None when none came in time; EngineDied at the end."""
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise EngineDied(self.exit_text())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        text = line.decode(errors="replace").rstrip("\r")
        self.seen.append(text)
        return text

    def read_until(self, predicate, timeout):
        """Lines up to and including the first for which predicate holds; None on a timeout."""
        end = time.monotonic() + timeout
        lines = []
        while True:
            line = self.readline(max(0.0, end - time.monotonic()))
            if line is None:
                return None
            lines.append(line)
            if predicate(line):
                return lines

    def exit_text(self):
        try:
            code = self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return "stopped answering"
        return f"died by signal {-code}" if code < 0 else f"exited with status {code}"

    def gui_fatal_lines(self):
        self.err.flush()
        with open(self.err.name, "rb") as f:
            errors = f.read().decode(errors="replace").splitlines()
        return [l for l in self.seen + errors if any(s in l for s in GUI_FATAL)]

    def close(self, timeout=10):
        try:
            self.send("quit\n")
            self.proc.stdin.close()
        except (EngineDied, OSError):
            pass
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
        finally:
            self.err.close()


def measure(pid):
    """(VmRSS in kB, open file descriptors) of a running process, or None."""
    try:
        with open(f"/proc/{pid}/status") as f:
            rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        return rss, len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, StopIteration, ValueError):
        return None


class Referee:
    """Stockfish as the rules: the legal moves, check and the FEN of a position."""

    def __init__(self, path, workdir):
        self.p = Process("referee", [path], workdir)
        self.p.send("uci\n")
        if self.p.read_until(lambda l: l == "uciok", 10) is None:
            raise RuntimeError("the referee does not answer")

    def position(self, moves):
        self.p.send("position startpos" + (" moves " + " ".join(moves) if moves else "") + "\n")
        self.p.send("go perft 1\n")
        lines = self.p.read_until(lambda l: l.startswith("Nodes searched"), 10)
        legal = {l.split(":")[0] for l in lines if l.endswith(": 1")}
        self.p.send("d\n")
        lines = self.p.read_until(lambda l: l.startswith("Checkers:"), 10)
        fen = next(l[5:] for l in lines if l.startswith("Fen: "))
        in_check = lines[-1].split(":", 1)[1].strip() != ""
        return legal, in_check, fen

    def close(self):
        self.p.close()


def bare(placement):
    """True when neither side has more than its king and one knight or bishop."""
    for side in (str.isupper, str.islower):
        pieces = [c for c in placement if c.isalpha() and side(c) and c.lower() != "k"]
        if len(pieces) > 1 or any(c.lower() not in "nb" for c in pieces):
            return False
    return True


def rule_result(legal, in_check, fen, history):
    """The result the rules give the position, or None while the game goes on."""
    fields = fen.split()
    if not legal:
        if not in_check:
            return "1/2-1/2"
        return "0-1" if fields[1] == "w" else "1-0"
    if history.count(" ".join(fields[:4])) >= 3:
        return "1/2-1/2"
    if int(fields[4]) >= 100:
        return "1/2-1/2"
    return "1/2-1/2" if bare(fields[0]) else None


def is_claim(line):
    return line.startswith(("1-0", "0-1", "1/2-1/2"))


def is_resignation(line):
    return line == "resign" or (is_claim(line) and "resigns}" in line)


class Player:
    def __init__(self, name, path, ours, workdir):
        self.name = name
        self.path = path
        self.ours = ours
        self.workdir = workdir
        self.faults = []
        self.restarts = 0
        self.pings = 0
        self.start()
        self.first = measure(self.p.pid)

    def start(self):
        self.p = Process(self.name, [self.path], self.workdir)
        self.p.send("xboard\nprotover 2\n")
        if self.p.read_until(lambda l: "done=1" in l, 10) is None:
            raise EngineDied("no feature line")

    def restart(self, fault):
        self.faults.append(fault)
        self.restarts += 1
        try:
            self.p.proc.kill()
        except OSError:
            pass
        self.p.close(timeout=2)
        self.start()

    def ping(self, timeout=10):
        """The lines before the pong; None when it did not come."""
        self.pings += 1
        self.p.send(f"ping {self.pings}\n")
        lines = self.p.read_until(lambda l: l == f"pong {self.pings}", timeout)
        return None if lines is None else lines[:-1]


class Series:
    """Games between two players, colours alternating, with one referee."""

    def __init__(self, label, players, referee, games, tc):
        self.label = label
        self.players = players
        self.referee = referee
        self.games = games
        self.moves_per_period, self.period_s = tc
        self.scores = {p.name: [0, 0, 0] for p in players}  # wins, draws, losses
        self.records = []
        self.plies = 0
        self.forfeits = 0
        self.adjudicated = 0

    def fault(self, player, game, text):
        player.faults.append(f"game {game + 1}: {text}")

    def reply(self, mover, timeout):
        """('move'|'resign'|'claim'|'refused'|'silent', text) of the player to move."""
        end = time.monotonic() + timeout
        while True:
            line = mover.p.readline(max(0.0, end - time.monotonic()))
            if line is None:
                return "silent", ""
            if line.startswith("move "):
                return "move", line[5:].strip()
            if is_resignation(line):
                return "resign", line
            if is_claim(line):
                return "claim", line
            if line.startswith("Illegal move") or (mover.ours and line.startswith("Error")):
                return "refused", line

    def play(self, n):
        white, black = self.players if n % 2 == 0 else self.players[::-1]
        level = f"level {self.moves_per_period} 0:{self.period_s:02d} 0\n"
        for p, other in ((white, black), (black, white)):
            setup = "new\nrandom\n" + level + "post\nhard\n"
            if p.ours:
                setup += f"computer\nname {other.name}\n"
            p.p.send(setup)
            if p.ping() is None:
                p.restart(f"game {n + 1}: no pong before the game")
        clock = {white.name: float(self.period_s), black.name: float(self.period_s)}
        done = {white.name: 0, black.name: 0}
        moves, history = [], [" ".join(START.split()[:4])]
        result, reason, adjudicated = None, "", False
        t = self.period_s * 100
        white.p.send(f"time {t}\notim {t}\ngo\n")
        side = 0
        while result is None:
            mover, other = (white, black) if side == 0 else (black, white)
            if len(moves) >= MAX_PLIES:
                result, reason, adjudicated = "1/2-1/2", "adjudicated", True
                break
            t0 = time.monotonic()
            try:
                kind, text = self.reply(mover, clock[mover.name] + LATENCY_S + 2.0)
            except EngineDied as e:
                mover.restart(f"game {n + 1}: crash ({e}) after {' '.join(moves)}")
                result, reason = ("0-1" if side == 0 else "1-0"), "crash"
                break
            clock[mover.name] -= time.monotonic() - t0
            if kind == "silent":
                mover.restart(f"game {n + 1}: hang (no move in time) after {' '.join(moves)}")
                result, reason = ("0-1" if side == 0 else "1-0"), "hang"
                break
            if kind in ("refused", "claim"):
                self.fault(mover, n, f"{'refused move' if kind == 'refused' else 'false claim'}: {text}")
                result, reason = ("0-1" if side == 0 else "1-0"), kind
                break
            if clock[mover.name] < -LATENCY_S:
                self.fault(mover, n, f"time forfeit ({-clock[mover.name]:.2f} s over) at ply {len(moves) + 1}")
                self.forfeits += 1
                result, reason = ("0-1" if side == 0 else "1-0"), "time forfeit"
                break
            if kind == "resign":
                result, reason = ("0-1" if side == 0 else "1-0"), "resignation"
                break
            legal, _, _ = self.referee.position(moves)
            if text not in legal:
                self.fault(mover, n, f"illegal move {text} after {' '.join(moves)}")
                result, reason = ("0-1" if side == 0 else "1-0"), "illegal move"
                break
            moves.append(text)
            done[mover.name] += 1
            if done[mover.name] % self.moves_per_period == 0:
                clock[mover.name] += self.period_s
            legal, in_check, fen = self.referee.position(moves)
            history.append(" ".join(fen.split()[:4]))
            result = rule_result(legal, in_check, fen, history)
            relay = text + "\n"
            if result is None:
                relay = (f"time {max(0, int(clock[other.name] * 100))}\n"
                         f"otim {max(0, int(clock[mover.name] * 100))}\n" + relay)
            else:
                reason = "rules"
            try:
                other.p.send(relay)
            except EngineDied as e:
                other.restart(f"game {n + 1}: crash ({e}) after {' '.join(moves)}")
                result, reason = ("1-0" if side == 0 else "0-1"), "crash"
            side ^= 1

        # Both hear the result; what they claimed meanwhile must agree with the rules.
        for p in (white, black):
            try:
                p.p.send(f"result {result} {{soak}}\n")
                lines = p.ping()
            except EngineDied as e:
                p.restart(f"game {n + 1}: crash ({e}) after the game")
                continue
            if lines is None:
                p.restart(f"game {n + 1}: hang after the game")
                continue
            for line in lines:
                if is_claim(line) and not is_resignation(line) and (adjudicated or not line.startswith(result + " ")):
                    self.fault(p, n, f"false claim after the game: {line}")
        self.plies += len(moves)
        self.adjudicated += adjudicated
        w, b = self.scores[white.name], self.scores[black.name]
        if result == "1-0":
            w[0] += 1
            b[2] += 1
        elif result == "0-1":
            w[2] += 1
            b[0] += 1
        else:
            w[1] += 1
            b[1] += 1
        self.records.append(f"game {n + 1}: {white.name} - {black.name} {result} ({reason}, {len(moves)} plies)")

    def run(self):
        for n in range(self.games):
            self.play(n)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine", help="the Brindle binary")
    parser.add_argument("--games", type=int, default=20, help="games per series (default 20)")
    parser.add_argument("--peer", default="/usr/games/fairymax")
    parser.add_argument("--referee", default="/usr/games/stockfish")
    parser.add_argument("--moves", type=int, default=40, help="moves per period (default 40)")
    parser.add_argument("--seconds", type=int, default=4, help="seconds per period (default 4)")
    parser.add_argument("--verbose", action="store_true", help="print every game's result")
    args = parser.parse_args()
    engine = os.path.abspath(args.engine)
    for path in (engine, args.peer, args.referee):
        if not os.access(path, os.X_OK):
            sys.exit(f"soak: {path} is missing")

    scratch = tempfile.mkdtemp(prefix="brindle-soak-")
    dirs = {}
    for name in ("brindle-a", "brindle-b", "brindle-c", "fairymax", "referee-1", "referee-2"):
        dirs[name] = os.path.join(scratch, name)
        os.mkdir(dirs[name])
    try:
        a = Player("Brindle-A", engine, True, dirs["brindle-a"])
        b = Player("Brindle-B", engine, True, dirs["brindle-b"])
        c = Player("Brindle", engine, True, dirs["brindle-c"])
        peer = Player("Fairy-Max", args.peer, False, dirs["fairymax"])
        tc = (args.moves, args.seconds)
        series = [Series("self-play", [a, b], Referee(args.referee, dirs["referee-1"]), args.games, tc),
                  Series("against Fairy-Max", [c, peer], Referee(args.referee, dirs["referee-2"]), args.games, tc)]
        print(f"soak: {args.games} games of Brindle against itself and {args.games} against Fairy-Max, "
              f"level {args.moves} 0:{args.seconds:02d} 0, both series at once...", flush=True)
        started = time.monotonic()
        threads = [threading.Thread(target=s.run) for s in series]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - started

        ours = [a, b, c]
        last = {p.name: measure(p.p.pid) for p in ours}
        failed = False
        print(f"\nfinished in {elapsed:.0f} s")
        for s in series:
            scores = ", ".join(f"{name} +{w} ={d} -{l}" for name, (w, d, l) in s.scores.items())
            print(f"{s.label}: {scores}; {s.plies} plies, {s.adjudicated} adjudicated at {MAX_PLIES} plies")
            if args.verbose:
                for r in s.records:
                    print("  " + r)
        print("\nfaults:")
        any_fault = False
        for p in ours + [peer]:
            gui = p.p.gui_fatal_lines()
            faults = p.faults + [f"output XBoard would drop: {l}" for l in gui]
            for f in faults:
                print(f"  {p.name}{'' if p.ours else ' (peer)'}: {f}")
                any_fault = True
                failed = failed or p.ours
        if not any_fault:
            print("  none")
        print("\nBrindle processes (VmRSS, open file descriptors) at the start and at the end:")
        for p in ours:
            note = f" (restarted {p.restarts} times: the figures are of different processes)" if p.restarts else ""
            first, end = p.first, last[p.name]
            fmt = lambda m: f"{m[0]} kB, {m[1]} fds" if m else "gone"
            print(f"  {p.name:10} {fmt(first):>20}  ->  {fmt(end):>20}{note}")
        for p in ours + [peer]:
            p.p.close()
        for s in series:
            s.referee.close()
        return 1 if failed else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
