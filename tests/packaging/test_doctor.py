"""quorvane-doctor on well-equipped and on bare machines; to be run by dev/namespace."""

from __future__ import annotations

import os
import subprocess
import tempfile
from collections.abc import Mapping
from pathlib import Path
from typing import NamedTuple

from laboratory import ROOT
from laboratory.home import PROGRAM, TOKEN, Scene
from laboratory.network import RESOLVER_FILE, replace
from laboratory.peers import Script, answer, reply
from laboratory.rows import Rows

DOCTOR = ROOT / "packaging/quorvane-doctor"
HEADINGS = ("Program", "Files", "Certificates (https)", "Network", "Browser", "Reachability")
FULL = "BIN:/usr/bin:/bin"
# The doctor's limit is passed to a timeout that allows a second.
HANGS = {"quorvane": '[ "$1" = --version ] && echo quorvane 1 || sleep 40',
         "timeout": 'shift 3; exec /usr/bin/timeout -s KILL 1 "$@"'}


class Machine(NamedTuple):
    """A machine, and some of what the doctor prints there."""

    name: str
    tells: list[str]
    path: str
    script: Script = reply()
    origin: str = "ORIGIN"
    resolver: bytes = b""
    programs: Mapping[str, str] = {}


class Doctor(Rows):
    """It always prints all its headings, never a secret, and ends with status 0."""

    def test_tells(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        replace(RESOLVER_FILE, "", Path(folder.name))
        for row in (
                Machine("answers", ["FILE\n", "mode 640, 0 minutes old", "it belongs to another user",
                                    "others on this machine may read it", "FILE.tmp.12\n",
                                    "go ?[1m??a\u00df\n" + " " * 20 + "way\n"], FULL,
                        script=reply(answer({"error": "go \x1b[1m\x7f\x9ba\u00df\nway"}, 401))),
                Machine("hangs", ["quorvane did not end within 60 s"], FULL, programs=HANGS),
                Machine("does not answer", ["does not answer:", "Cannot reach http://localhost:1 ("],
                        FULL, origin="http://localhost:1", resolver=b" nameserver 10.0.0.2\n"),
                Machine("is no origin", ["cannot be asked:", "Use an HTTPS origin"], FULL,
                        origin="http://a.b"),
                Machine("no tools", ["not on PATH", "no sha256sum, shasum or openssl",
                                     "no xdg-open on PATH", "neither quorvane nor curl"], "/none"),
                Machine("only the client", ["not run: timeout", "no sha256sum"], "BIN"),
                Machine("first IPv4 name server", ["name server       010.0.0.4 "], "/bin",
                        resolver=b"nameserver ::1\nnameserver 10.0.0.256\nnameserver 010.0.0.4\r\n")):
            with self.subTest(row.name), Scene(row.script) as scene:
                (scene.path / "bin/quorvane").symlink_to(PROGRAM)
                for name, commands in row.programs.items():
                    (scene.path / "bin" / name).unlink(missing_ok=True)
                    scene.equip(name, f"#!/bin/sh\n{commands}\n")
                RESOLVER_FILE.write_bytes(row.resolver)
                file = scene.credential().rename(scene.path / "linked.json")
                file.chmod(0o640)
                if os.getuid() == 0:
                    os.chown(file, 1, 1)
                scene.credential().symlink_to(file)
                scene.credential().with_suffix(".json.tmp.12").touch()
                run = subprocess.run(
                    ["/bin/sh", DOCTOR, f"--base-url={row.origin.replace('ORIGIN', scene.origin)}"],
                    capture_output=True, text=True, check=False, env={
                        **scene.environment, "https_proxy": "http://user:secret@proxy",
                        "PATH": row.path.replace("BIN", f"{scene.path}/bin")})
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                for text in (*HEADINGS, *row.tells, "https_proxy is set"):
                    self.assertIn(text.replace("FILE", scene.credential().name), run.stdout)
                for secret in (TOKEN, "secret@"):
                    self.assertNotIn(secret, run.stdout)
