"""quorvane-doctor on well-equipped and on bare machines."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

from harness import PROGRAM, TOKEN, EndToEnd, Scene, answer, reply

DOCTOR = str(Path(__file__).resolve().parents[2] / "packaging/quorvane-doctor")
HEADINGS = ("Program", "Files", "Certificates (https)", "Network", "Browser", "Reachability")
# Only root can give the credential file to another user.
GIVEN_AWAY = ["it belongs to another user"] if os.geteuid() == 0 else []
# The doctor's limit is passed to a timeout that allows a second.
HANGS = {"quorvane": '[ "$1" = --version ] && echo quorvane 1 || sleep 40',
         "timeout": 'shift 3; exec /usr/bin/timeout -s KILL 1 "$@"'}


class Doctor(EndToEnd):
    def tells(self, expected: list[str], path: str = "/usr/bin:/bin", script: object = reply(),
              origin: str = "ORIGIN", resolver: bytes = b"",
             programs: dict[str, str] | None = None) -> None:
        """Every text is in what the doctor prints; its wrapper replaces /etc/resolv.conf."""
        with Scene(script) as scene:
            (scene.home / "bin").mkdir()
            (scene.home / "bin/quorvane").symlink_to(Path(PROGRAM).resolve())
            for name, commands in (programs or {}).items():
                (scene.home / "bin" / name).unlink(missing_ok=True)
                (scene.home / "bin" / name).write_text(f"#!/bin/sh\n{commands}\n")
                (scene.home / "bin" / name).chmod(0o755)
            (scene.home / "resolver").write_bytes(resolver)
            file = scene.credential().rename(scene.home / "linked.json")
            file.chmod(0o640)
            if GIVEN_AWAY:
                os.chown(file, 1, 1)
            scene.credential().symlink_to(file)
            scene.credential().with_suffix(".json.tmp.12").touch()
            scene.environment |= {"PATH": path.replace("BIN", f"{scene.home}/bin"),
                                  "https_proxy": "http://user:secret@proxy"}
            run = subprocess.run(
                ["/usr/bin/unshare", "-rm", "/bin/sh", "-c", '/bin/mount --bind "$1" '
                 '/etc/resolv.conf; shift; exec /bin/sh "$@"', "sh", str(scene.home / "resolver"),
                 DOCTOR, f"--base-url={origin.replace('ORIGIN', scene.origin)}"],
                capture_output=True, text=True, check=False, env=scene.environment)
            self.assertEqual((run.returncode, run.stderr), (0, ""))
            for text in (*HEADINGS, *expected, "https_proxy is set"):
                self.assertIn(text.replace("FILE", scene.credential().name), run.stdout)
            for secret in (TOKEN, "secret@"):
                self.assertNotIn(secret, run.stdout)

    def test_tells(self) -> None:
        full = "BIN:/usr/bin:/bin"
        self.rows([
            ("answers", ["FILE\n", "mode 640, 0 minutes old", "others on this machine may read it",
                         *GIVEN_AWAY, "unless a command runs now: ", "FILE.tmp.12\n",
                         "answers; to a made-up token it said:\n" + " " * 20 + "go ?[1m??a\u00df\n"
                         + " " * 20 + "way\n"],
             full, reply(answer({"error": "go \x1b[1m\x7f\x9ba\u00df\nway"}, 401))),
            ("hangs", ["quorvane did not end within 60 s"], full, (), {"programs": HANGS}),
            ("does not answer", ["does not answer:", "Cannot reach http://localhost:1 (",
                                 "not there: not signed in"], full, (), "http://localhost:1"),
            ("is no origin", ["cannot be asked:", "Use an HTTPS origin"], full, (), "http://a.b"),
            ("no tools", ["not on PATH", "no sha256sum, shasum or openssl", "no openssl tool here",
                          "no xdg-open on PATH", "neither quorvane nor curl"], "/nonexistent"),
            ("only the client", ["not run: timeout", "no sha256sum"], "BIN"),
        ], self.tells)

    def test_chooses_the_name_server_as_the_client_does(self) -> None:
        self.rows([(str(resolver), [f"name server       {server} "], "/bin", (), "http://a",
                    resolver) for resolver, server in (
            (b"nameserver 10.0.0.2\r\nnameserver 10.0.0.3\n", "10.0.0.2"),
            (b"nameserver ::1\nnameserver 10.0.0.256\nnameserver 1.2.3\nnameserver 010.0.0.4",
             "010.0.0.4"),
            (b" nameserver 10.0.0.2\nnameserver\t10.0.0.3\nnameserver 10.0.0.4 \n",
             "127.0.0.53"))], self.tells)
