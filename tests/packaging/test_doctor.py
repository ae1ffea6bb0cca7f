"""quorvane-doctor on well-equipped and on bare machines; to be run by dev/namespace."""

import subprocess
import tempfile
from pathlib import Path
from typing import NamedTuple

from laboratory import ROOT
from laboratory.home import PROGRAM, TOKEN, Scene
from laboratory.network import RESOLVER_FILE, replace, require_privacy
from laboratory.peers import Script, answer, reply
from laboratory.rows import Rows

HEADINGS = ("Program", "Files", "Certificates (https)", "Network", "Browser", "Reachability")
# As an ordinary user: root is let into every file.
setUpModule = require_privacy  # pylint: disable=invalid-name
DOCTOR = ("/usr/bin/setpriv", "--bounding-set=-all", "--inh-caps=-all", "/bin/sh",
          ROOT / "packaging/quorvane-doctor")
NO_LIBSSL = """[ $1 = --version ] && exit
echo "Cannot reach $3 (HTTP 0, complete=false; TLS failed at configuration)"; exit 1"""
# The doctor's limit is passed to a timeout that allows a second.
HANGS = {"quorvane": "[ $1 = --version ] || sleep 40",
         "timeout": 'shift 3; exec /usr/bin/timeout -s KILL 1 "$@"'}
OTHER = "responds, but not as the service does: "
OPEN = "others on this machine may"


class Machine(NamedTuple):
    """A machine, and some of what the doctor prints there."""

    name: str
    tells: list[str]
    prepare: str = ""
    """Commands in the folder of the credential FILE."""
    origin: str = "http://PEER"
    script: Script = reply()
    programs: dict[str, str] = {}
    resolver: bytes = b""
    path: str = ":/usr/bin:/bin"


MACHINES = [
    Machine("the service", ["responds as the service does", "go ?[1m??a\u00df\n", "  way\n"],
            script=reply(answer({"error": "go \x1b[1m\x7f\x9ba\u00df\nway"}, 401))),
    Machine("nothing is sent, a name server", [OTHER + "it sent nothing", "  010.0.0.4 ("],
            resolver=b"nameserver ::1\nnameserver 10.0.0.256\nnameserver 010.0.0.4\r\n"),
    Machine("a web page, no name server",
            [OTHER + "no JSON", "127.0.0.53", "2 nameserver line(s)"], script=reply(answer(b"<p>")),
            resolver=b"#nameserver 10.0.0.1\n nameserver 10.0.0.2\nnameserver\t10.0.0.3\n"),
    Machine("any token will do", [OTHER + "it accepts"], script=reply(answer({}))),
    Machine("no trust, an empty file", ["none that the client trusts", "it is empty: not signed"],
            prepare=">FILE", origin="https://PEER", script=(b"no TLS\r\n",)),
    Machine("no address, no file", ["cannot be reached: the name", "No such file or directory: not"],
            prepare="rm FILE", origin="https://127.0.0.1:1"),
    Machine("nothing listens, a closed file", [
        "cannot be reached: nothing listens", "(drwx------)", "----------, 28 bytes, changed ",
        "you may not read"], prepare="chmod 0 FILE", origin="http://localhost:1"),
    Machine("no base URL, a closed folder", ["cannot be asked: this is no base URL",
            "Permission denied: not signed in"], prepare="chmod 0 .", origin="http://a.b"),
    Machine("no libssl", ["not asked: libssl.so.3 cannot"], programs={"quorvane": NO_LIBSSL}),
    Machine("hangs", ["did not end within 60 s"], programs=HANGS),
    Machine("no client", ["not on PATH", "no quorvane that"], prepare="rm ../../bin/quorvane"),
    Machine("a client that fails, another's file", [
        "it does not run: status 3, not here", OPEN, "belongs to another", ".tmp.12\n"],
            programs={"quorvane": "echo not here; exit 3"},
            prepare="touch FILE.tmp.12; mv FILE x; ln -s x FILE; chmod 640 x; "
                    "chown 1 x || ln -sf /etc/passwd FILE"),
    Machine("no tools", ["no timeout mktemp mkdir rm here", "no ls here", "no openssl", "no xdg-o"],
            prepare="ln -s /bin/sed ../../bin", path="")]


class Doctor(Rows):
    """It always prints all its headings, never a secret, and ends with status 0."""

    def test_tells(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        replace(RESOLVER_FILE, "", Path(folder.name))
        for row in MACHINES:
            with self.subTest(row.name), Scene(row.script) as scene:
                for name, commands in ({"quorvane": f"exec '{PROGRAM}' \"$@\""} | row.programs).items():
                    scene.equip(name, f"#!/bin/sh\n{commands}\n")
                RESOLVER_FILE.write_bytes(row.resolver)
                scene.origin = row.origin.replace("PEER", f"127.0.0.1:{scene.peer.port}")
                file = scene.credential()
                file.write_text(f'{{"token": "{TOKEN}"}}')
                commands = f"chmod 600 FILE; chmod 700 .; {row.prepare}"
                subprocess.run(commands.replace("FILE", file.name), shell=True, cwd=file.parent,
                               stderr=subprocess.DEVNULL, check=True)
                scene.environment |= {"https_proxy": "http://user:secret@proxy",
                                      "PATH": f"{scene.path}/bin{row.path}"}
                run = subprocess.run([*DOCTOR, f"--base-url={scene.origin}"], check=False,
                                     capture_output=True, text=True, env=scene.environment)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                for text in (*HEADINGS, *row.tells, "https_proxy is set"):
                    self.assertIn(text, run.stdout)
                self.assertNotRegex(run.stdout, f"{TOKEN}|secret@")
                self.assertEqual(OPEN in run.stdout, OPEN in row.tells)
