"""An SMTP server on 127.0.0.1 for the mail client's TLS and login tests.

Takes mail for one user into a maildir and writes every command line it receives, and every
answer to an AUTH challenge, to a log file, one line each, marked "plain" or "tls" for the
connection it came over. Prints the port it listens on, then serves until it is terminated.

--mode starttls   STARTTLS offered and required before anything else, AUTH only after it
--mode tls        TLS from the first byte (implicit TLS)
--mode plain      no STARTTLS, and AUTH offered without TLS: a client that sends the
                  password over this connection gets it into the log
"""

import argparse
import asyncio
import logging
import ssl
import sys
import warnings

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP, AuthResult


def parse_arguments():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "tls", "plain"], required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--mechanisms", default="PLAIN,LOGIN", help="AUTH mechanisms offered")
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--maildir", required=True)
    p.add_argument("--log", required=True)
    return p.parse_args()


class LoggingSMTP(SMTP):
    """aiosmtpd's server with every line it reads outside DATA written to the log."""

    def __init__(self, handler, log, implicit_tls, **kwargs):
        super().__init__(handler, **kwargs)
        self._log = log
        self._implicit_tls = implicit_tls

    def _client_connected_cb(self, reader, writer):
        super()._client_connected_cb(reader, writer)
        read_until = reader.readuntil

        # Commands and the answers to AUTH challenges (readline() reads through this) are
        # read up to b"\n", DATA lines up to b"\r\n": only the first are recorded.
        async def logged_read_until(separator=b"\n"):
            line = await read_until(separator)
            if separator == b"\n":
                self._record(line)
            return line

        reader.readuntil = logged_read_until

    def _record(self, line):
        encrypted = self._implicit_tls or self._tls_protocol is not None
        text = line.rstrip(b"\r\n").decode("ascii", errors="backslashreplace")
        self._log.write(("tls " if encrypted else "plain ") + text + "\n")
        self._log.flush()


def main():
    args = parse_arguments()
    user = args.user.encode("utf-8")
    password = args.password.encode("utf-8")

    def authenticator(server, session, envelope, mechanism, auth_data):
        # handled=False: aiosmtpd answers a refusal with its "535 5.7.8" line.
        return AuthResult(success=auth_data.login == user and auth_data.password == password,
                          handled=False)

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    offered = set(args.mechanisms.split(","))
    excluded = [m for m in ("PLAIN", "LOGIN") if m not in offered]
    log = open(args.log, "a", encoding="ascii")
    handler = Mailbox(args.maildir)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return LoggingSMTP(
            handler,
            log,
            implicit_tls=args.mode == "tls",
            hostname="mail.test.example",
            tls_context=context if args.mode == "starttls" else None,
            require_starttls=args.mode == "starttls",
            # Over implicit TLS every connection is encrypted already; aiosmtpd only counts
            # STARTTLS as such.
            auth_require_tls=args.mode == "starttls",
            auth_required=args.mode != "plain",
            auth_exclude_mechanism=excluded,
            authenticator=authenticator,
            loop=loop,
        )

    # aiosmtpd warns of AUTH without STARTTLS, which is what implicit TLS is, and of its own
    # deprecated names.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    server = loop.run_until_complete(
        loop.create_server(factory, host="127.0.0.1", port=0,
                           ssl=context if args.mode == "tls" else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
