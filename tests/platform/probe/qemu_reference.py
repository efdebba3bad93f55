#!/usr/bin/env python3
"""Reference runs of Cortex-M test firmware on QEMU's lm3s6965evb, driven by gdb-multiarch
(programs linked at 0x08000000 for the Cortex-M4 board run on netduinoplus2, a Cortex-M4 with
an FPU and that memory layout).

  qemu_reference.py globals ELF        run from reset to test_done, then print "$pc ADDRESS"
                                       and every variable defined at file scope in the source
                                       file of main: NAME ADDRESS SIZE HEXBYTES VALUE
  qemu_reference.py steps ELF COUNT    print the PC at reset, then after each of COUNT stepi
                                       (fewer when test_done is reached first), one per line;
                                       interrupts are taken between steps
  qemu_reference.py regs ELF           run from reset to a breakpoint at test_done and print the
                                       core registers as "info registers" shows them: NAME VALUE
                                       for r0..r12, sp, lr, pc, xpsr
  qemu_reference.py time ELF           run from reset to a breakpoint at test_done and print the
                                       seconds from gdb's continue to the stop
  qemu_reference.py print ELF ADDR EXPR
                                       run from reset to the first stop at a breakpoint at ADDR
                                       and print what gdb's "print/x EXPR" shows there
  qemu_reference.py lines ELF COMMANDS
                                       run the gdb commands of COMMANDS (separated by ";") from
                                       reset and print after each: FILE LINE PC SP SECONDS,
                                       where FILE is the base name of the PC's source file
                                       ("??" and 0 without one) and SECONDS the time the
                                       command took in gdb
  qemu_reference.py gdb ELF LOCATION CMDFILE
                                       run from reset to the first stop at a breakpoint at
                                       LOCATION (as gdb's break takes it: FILE:LINE, a function,
                                       *ADDRESS, each optionally followed by "if CONDITION"),
                                       run each line of CMDFILE there as a gdb command
                                       and print one JSON list with, per line, an object of
                                       "command" and "output", or "command" and "error";
                                       a run that reaches test_done first fails; with a
                                       condition QEMU counts its clock in instructions (its
                                       timers would follow the host's clock) and a missed
                                       stop is tried again
  qemu_reference.py backtraces ELF NAMES
                                       set a temporary breakpoint (gdb's tbreak) on each
                                       function of the comma-separated NAMES, run from reset
                                       until test_done, until none is left or until the stop
                                       in the last of NAMES (where a program that never
                                       reaches test_done stays), and print at
                                       each stop one JSON object: "pc" and "frames", gdb's
                                       backtrace innermost first (as "bt" shows it, with
                                       backtrace past-main off), each frame's "function",
                                       "file" (base name, "??" without one), "line" (0
                                       without one) and "pc"

Numbers are hexadecimal with 0x, HEXBYTES the variable's bytes in memory order. QEMU is started
halted with its gdb stub on a free local port and killed at the end; every wait has a time-out.
Exit status: 0 success, 1 failure (reason on stderr), 2 usage, 3 QEMU or gdb-multiarch missing.

The same file is the script that gdb runs (-x); it then finds its job in TAVIO_REF_* variables.
"""
import os
import shutil
import time
import socket
import subprocess
import sys
import tempfile

QEMU = "qemu-system-arm"
GDB = "gdb-multiarch"
MACHINE = "lm3s6965evb"
# Programs linked for the Cortex-M4 board (flash at 0x08000000, laid out like an STM32F405) run
# on the Cortex-M4 board with an FPU that has that layout.
MACHINE_M4F = "netduinoplus2"
M4F_FLASH = (0x08000000, 0x08100000)
# Thousands of single steps are as many gdb round trips: on a busy host they take minutes (150 to
# 300 s for 5,000 at a load of four per core), so their bound stays just under a test's 600 s.
GDB_TIMEOUT_S = {"globals": 120, "regs": 120, "steps": 540, "time": 300, "print": 120,
                 "lines": 300, "gdb": 120, "backtraces": 120}
CONNECT_TIMEOUT_S = 20
ATTEMPTS = 5
# 32 ns an instruction: a 1 kHz tick every 31,250 instructions.
ICOUNT = "shift=5"


# ---- gdb side ---------------------------------------------------------------------------------

class MissedStop(Exception):
    """The run ended before a conditional stop. QEMU's timers follow the host's clock, so on a
    busy host a state the condition waits for may not come before the end: worth another run."""


MISSED_STOP_STATUS = 4

def _gdb_connect(gdb, port):
    for cmd in ("set pagination off", "set confirm off", "set width 0",
                "set trust-readonly-sections on",
                "set tcp connect-timeout %d" % CONNECT_TIMEOUT_S,
                "target remote 127.0.0.1:%s" % port):
        gdb.execute(cmd, to_string=True)


def _gdb_address(gdb, name):
    return int(gdb.parse_and_eval("(unsigned long)&%s" % name)) & ~1


def _gdb_file_scope_variables(gdb):
    """Variables of the global and static blocks of main's compilation unit, by address."""
    symtab = gdb.lookup_global_symbol("main").symtab
    found = {}
    for block in (symtab.global_block(), symtab.static_block()):
        for sym in block:
            if sym.is_variable and sym.addr_class == gdb.SYMBOL_LOC_STATIC:
                found[sym.name] = sym
    return sorted(found.values(), key=lambda s: int(s.value().address))


def _gdb_globals(gdb, out):
    done = _gdb_address(gdb, "test_done")
    gdb.execute("break *0x%x" % done, to_string=True)
    gdb.execute("continue", to_string=True)
    pc = int(gdb.parse_and_eval("$pc"))
    if pc != done:
        raise RuntimeError("stopped at 0x%x, not at test_done (0x%x)" % (pc, done))
    out.write("$pc 0x%x\n" % pc)
    inferior = gdb.selected_inferior()
    for sym in _gdb_file_scope_variables(gdb):
        value = sym.value()
        addr = int(value.address)
        size = value.type.sizeof
        data = bytes(inferior.read_memory(addr, size))
        text = str(value).replace("\n", " ")
        out.write("%s 0x%x 0x%x %s %s\n" % (sym.name, addr, size, data.hex(), text))


def _gdb_steps(gdb, out, count):
    # gdb's default single-step mode makes QEMU mask interrupts and timers while stepping;
    # with ENABLE alone they are taken between steps, as halting-mode stepping on hardware does.
    gdb.execute("maint packet Qqemu.sstep=1", to_string=True)
    done = _gdb_address(gdb, "test_done")
    pc = int(gdb.parse_and_eval("$pc"))
    out.write("0x%x\n" % pc)
    for _ in range(count):
        if pc == done:
            break
        gdb.execute("stepi", to_string=True)
        pc = int(gdb.parse_and_eval("$pc"))
        out.write("0x%x\n" % pc)


REGISTERS = ["r%d" % i for i in range(13)] + ["sp", "lr", "pc", "xpsr"]


def _gdb_regs(gdb, out):
    done = _gdb_address(gdb, "test_done")
    gdb.execute("break *0x%x" % done, to_string=True)
    gdb.execute("continue", to_string=True)
    text = gdb.execute("info registers", to_string=True)
    values = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1].startswith("0x"):
            values[fields[0]] = int(fields[1], 16)
    for name in REGISTERS:
        out.write("%s 0x%x\n" % (name, values[name]))


def _gdb_time(gdb, out):
    done = _gdb_address(gdb, "test_done")
    gdb.execute("break *0x%x" % done, to_string=True)
    start = time.perf_counter()
    gdb.execute("continue", to_string=True)
    seconds = time.perf_counter() - start
    pc = int(gdb.parse_and_eval("$pc"))
    if pc != done:
        raise RuntimeError("stopped at 0x%x, not at test_done (0x%x)" % (pc, done))
    out.write("%.6f\n" % seconds)


# print mode: a value as gdb shows it at a breakpoint.
def _gdb_print(gdb, out, addr, expr):
    gdb.execute("break *0x%x" % addr, to_string=True)
    gdb.execute("continue", to_string=True)
    pc = int(gdb.parse_and_eval("$pc"))
    if pc != addr:
        raise RuntimeError("stopped at 0x%x, not at 0x%x" % (pc, addr))
    out.write(gdb.execute("print/x %s" % expr, to_string=True))


# lines mode: where each command of a list leaves the target, by source line.
def _gdb_lines(gdb, out, commands):
    for command in commands.split(";"):
        start = time.perf_counter()
        gdb.execute(command.strip(), to_string=True)
        seconds = time.perf_counter() - start
        pc = int(gdb.parse_and_eval("$pc"))
        sp = int(gdb.parse_and_eval("$sp")) & 0xFFFFFFFF
        sal = gdb.find_pc_line(pc)
        name = os.path.basename(sal.symtab.filename) if sal.symtab is not None else "??"
        line = sal.line if sal.symtab is not None else 0
        out.write("%s %d 0x%x 0x%x %.6f\n" % (name, line, pc, sp, seconds))


# gdb mode: a list of gdb commands run at a breakpoint, their outputs or errors as JSON.
def _gdb_commands(gdb, out, location, cmd_path):
    import json
    spec, _, condition = location.partition(" if ")
    bp = gdb.Breakpoint(spec)
    if condition:
        bp.condition = condition
    # test_done's BKPT becomes a HardFault loop on QEMU: stop there, so that a location the
    # run never reaches fails at once instead of at the time-out.
    try:
        done = _gdb_address(gdb, "test_done")
        gdb.Breakpoint("*0x%x" % done, temporary=True)
    except gdb.error:
        done = None
    gdb.execute("continue", to_string=True)
    if bp.hit_count < 1:
        pc = int(gdb.parse_and_eval("$pc")) & ~1
        if pc == done and condition:
            raise MissedStop("the run ended before %s" % location)
        raise RuntimeError("stopped at 0x%x, not at %s" % (pc, location))
    bp.delete()
    with open(cmd_path) as f:
        commands = [line.rstrip("\n") for line in f if line.strip()]
    replies = []
    for command in commands:
        try:
            replies.append({"command": command, "output": gdb.execute(command, to_string=True)})
        except gdb.error as exc:
            replies.append({"command": command, "error": str(exc)})
    json.dump(replies, out)
    out.write("\n")


# backtraces mode: gdb's backtrace at the first stop in each function.
def _gdb_frame(frame):
    sal = frame.find_sal()  # a caller's is its call's line, as bt shows it
    return {"function": frame.name() or "??",
            "file": os.path.basename(sal.symtab.filename) if sal.symtab is not None else "??",
            "line": sal.line if sal.symtab is not None else 0,
            "pc": "0x%x" % frame.pc()}


def _gdb_backtraces(gdb, out, names):
    import json
    done = _gdb_address(gdb, "test_done")
    breakpoints = []
    for name in names.split(","):
        try:
            breakpoints.append(gdb.Breakpoint(name, temporary=True))
        except gdb.error:
            pass
    gdb.Breakpoint("*0x%x" % done, temporary=True)
    last = breakpoints[-1] if breakpoints else None
    while any(bp.is_valid() for bp in breakpoints):
        hit_last = last.is_valid() and last.hit_count == 0
        gdb.execute("continue", to_string=True)
        pc = int(gdb.parse_and_eval("$pc")) & ~1
        if pc == done:
            break
        hit_last = hit_last and not last.is_valid()
        frames = []
        frame = gdb.newest_frame()
        while frame is not None:
            frames.append(_gdb_frame(frame))
            frame = frame.older()
        out.write(json.dumps({"pc": "0x%x" % pc, "frames": frames}) + "\n")
        if hit_last:
            break


def gdb_main(gdb):
    env = os.environ
    status = 0
    try:
        _gdb_connect(gdb, env["TAVIO_REF_PORT"])
        with open(env["TAVIO_REF_OUT"], "w") as out:
            if env["TAVIO_REF_MODE"] == "globals":
                _gdb_globals(gdb, out)
            elif env["TAVIO_REF_MODE"] == "regs":
                _gdb_regs(gdb, out)
            elif env["TAVIO_REF_MODE"] == "time":
                _gdb_time(gdb, out)
            elif env["TAVIO_REF_MODE"] == "print":
                _gdb_print(gdb, out, int(env["TAVIO_REF_COUNT"]), env["TAVIO_REF_EXPR"])
            elif env["TAVIO_REF_MODE"] == "lines":
                _gdb_lines(gdb, out, env["TAVIO_REF_EXPR"])
            elif env["TAVIO_REF_MODE"] == "gdb":
                _gdb_commands(gdb, out, env["TAVIO_REF_EXPR"], env["TAVIO_REF_CMDS"])
            elif env["TAVIO_REF_MODE"] == "backtraces":
                _gdb_backtraces(gdb, out, env["TAVIO_REF_EXPR"])
            else:
                _gdb_steps(gdb, out, int(env["TAVIO_REF_COUNT"]))
    except MissedStop as exc:
        sys.stderr.write("gdb: %s\n" % exc)
        status = MISSED_STOP_STATUS
    except Exception as exc:  # reported to the host side through the exit status
        sys.stderr.write("gdb: %s\n" % exc)
        status = 1
    try:
        gdb.execute("kill", to_string=True)
    except Exception:
        pass
    gdb.execute("quit %d" % status)


# ---- host side --------------------------------------------------------------------------------

def _die_with_parent():
    """Child set-up: the child is killed when this script dies, even by SIGKILL."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL
    except (OSError, AttributeError):
        pass


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _stop(proc):
    if proc.poll() is None:
        proc.kill()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def _machine(elf):
    """The board for the ELF: by its entry address (little-endian ELF32 header)."""
    with open(elf, "rb") as f:
        header = f.read(0x1C)
    entry = int.from_bytes(header[0x18:0x1C], "little") if len(header) == 0x1C else 0
    return MACHINE_M4F if M4F_FLASH[0] <= entry < M4F_FLASH[1] else MACHINE


def _attempt(mode, elf, count, out_path, expr="", cmds=""):
    """One QEMU + gdb run. Returns (status, message); status None means retry (a port race,
    a missed conditional stop)."""
    port = _free_port()
    # A condition may wait for a state that timer interrupts bring: count the emulator's clock
    # in instructions then, so that a busy host does not starve the code between two ticks.
    clock = ["-icount", ICOUNT] if mode == "gdb" and " if " in expr else []
    qemu = subprocess.Popen(
        [QEMU, "-M", _machine(elf), "-nographic", "-S", "-gdb", "tcp:127.0.0.1:%d" % port,
         "-kernel", elf] + clock,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        preexec_fn=_die_with_parent)
    try:
        env = dict(os.environ, TAVIO_REF_MODE=mode, TAVIO_REF_PORT=str(port),
                   TAVIO_REF_COUNT=str(count), TAVIO_REF_OUT=out_path, TAVIO_REF_EXPR=expr,
                   TAVIO_REF_CMDS=cmds)
        try:
            gdb = subprocess.run(
                [GDB, "-batch", "-nx", "-x", os.path.abspath(__file__), elf],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, timeout=GDB_TIMEOUT_S[mode],
                preexec_fn=_die_with_parent)
        except subprocess.TimeoutExpired:
            return 1, "gdb-multiarch did not finish within %d s" % GDB_TIMEOUT_S[mode]
        if gdb.returncode == 0:
            return 0, ""
        if gdb.returncode == MISSED_STOP_STATUS:
            return None, (gdb.stderr + gdb.stdout).decode(errors="replace")
        if qemu.poll() is not None and qemu.returncode != 0:
            return None, "QEMU exited: " + qemu.stderr.read().decode(errors="replace")
        return 1, (gdb.stderr + gdb.stdout).decode(errors="replace")
    finally:
        _stop(qemu)


def host_main(argv):
    if len(argv) < 3 or argv[1] not in ("globals", "regs", "steps", "time", "print", "lines",
                                        "gdb", "backtraces") or \
            (argv[1] in ("steps", "lines", "backtraces")) != (len(argv) == 4) or \
            (argv[1] in ("print", "gdb")) != (len(argv) == 5):
        sys.stderr.write(__doc__)
        return 2
    missing = [tool for tool in (QEMU, GDB) if shutil.which(tool) is None]
    if missing:
        sys.stderr.write("missing: %s\n" % " ".join(missing))
        return 3
    mode, elf = argv[1], os.path.abspath(argv[2])
    count = int(argv[3], 0) if mode in ("steps", "print") else 0
    expr = argv[4] if mode == "print" else argv[3] if mode in ("lines", "gdb", "backtraces") \
        else ""
    cmds = os.path.abspath(argv[4]) if mode == "gdb" else ""
    if not os.path.isfile(elf):
        sys.stderr.write("no such file: %s\n" % elf)
        return 1
    with tempfile.TemporaryDirectory(prefix="tavio-qemu-ref-") as tmp:
        out_path = os.path.join(tmp, "result.txt")
        message = ""
        for _ in range(ATTEMPTS):
            status, message = _attempt(mode, elf, count, out_path, expr, cmds)
            if status is None:
                continue
            if status == 0:
                with open(out_path) as f:
                    sys.stdout.write(f.read())
            else:
                sys.stderr.write(message + "\n")
            return status
        sys.stderr.write(message + "\n")
        return 1


try:
    import gdb as _gdb  # present only when gdb runs this file
except ImportError:
    _gdb = None

if _gdb is not None:
    gdb_main(_gdb)
elif __name__ == "__main__":
    sys.exit(host_main(sys.argv))
