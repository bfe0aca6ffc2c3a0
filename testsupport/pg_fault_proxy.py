#!/usr/bin/env python3
"""A PostgreSQL server that lies, for the tests: a proxy in front of a real server that passes
the wire protocol through and answers one chosen statement wrongly.

    pg_fault_proxy.py --upstream PORT --ready FILE --log FILE --fault MODE [--match TEXT] [--nth N]

It listens on a free loopback port and writes that port to FILE (whole, by a rename) once it
takes connections. The N-th statement (1 by default) whose SQL holds TEXT, counted over all
connections, gets the fault MODE, once; everything else passes as it is. Each applied fault
is a line in the log ("fault MODE: SQL"), so that a test can wait for it.

MODE, for the reply to that statement:
  columns  one column fewer in its description and in every row
  text     every column a text, every value "x" with control characters after it
  null     every value NULL
  rows     every row twice
  garbage  bytes that are no message (an ESC, a negative length), then the line closed
  silence  nothing more on that connection, which stays open
  close    the connection closed before the statement reaches the server
  deaf     (no statement) every connection taken and never answered, from the start

Standard library only.
"""
import argparse
import os
import socket
import struct
import sys
import threading

SSL_REQUEST = 80877103
GSSENC_REQUEST = 80877104


class Faults:
    def __init__(self, mode, match, nth, log):
        self.mode, self.match, self.nth, self.log = mode, match.encode(), nth, log
        self.seen = 0
        self.lock = threading.Lock()

    def arm(self, sql):
        """The fault for this statement, or None."""
        with self.lock:
            if self.match not in sql:
                return None
            self.seen += 1
            if self.seen != self.nth:
                return None
        with open(self.log, "a") as log:
            log.write("fault %s: %s\n" % (self.mode, sql.decode("utf-8", "replace")))
        return self.mode


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def cstring(payload, at):
    end = payload.index(b"\0", at)
    return payload[at:end], end + 1


def fewer_columns(kind, payload):
    count = struct.unpack("!h", payload[:2])[0]
    if count == 0:
        return payload
    at, parts = 2, []
    for _ in range(count):
        start = at
        if kind == b"T":
            _, at = cstring(payload, at)
            at += 18
        else:
            length = struct.unpack("!i", payload[at:at + 4])[0]
            at += 4 + max(length, 0)
        parts.append(payload[start:at])
    return struct.pack("!h", count - 1) + b"".join(parts[:-1])


def all_text(kind, payload):
    count = struct.unpack("!h", payload[:2])[0]
    at, out = 2, [struct.pack("!h", count)]
    for _ in range(count):
        if kind == b"T":
            name, at = cstring(payload, at)
            table, attnum, _, _, typmod, fmt = struct.unpack("!ihihih", payload[at:at + 18])
            at += 18
            out.append(name + b"\0" + struct.pack("!ihihih", table, attnum, 25, -1, typmod, fmt))
        else:
            length = struct.unpack("!i", payload[at:at + 4])[0]
            at += 4 + max(length, 0)
            value = b"x\x1b[31m\x07\n" if length >= 0 else None
            out.append(struct.pack("!i", -1) if value is None else struct.pack("!i", len(value)) + value)
    return b"".join(out)


def all_null(payload):
    count = struct.unpack("!h", payload[:2])[0]
    return struct.pack("!h", count) + struct.pack("!i", -1) * count


def message(kind, payload):
    return kind + struct.pack("!i", len(payload) + 4) + payload


class Link:
    """One client connection and its connection to the real server."""

    def __init__(self, client, upstream_port, faults):
        self.client = client
        self.server = socket.create_connection(("127.0.0.1", upstream_port))
        for sock in (client, self.server):  # each message on its way at once
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.faults = faults
        self.fault = None

    def close(self):
        for sock in (self.client, self.server):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def from_client(self):
        try:
            while True:  # the startup packets, without a type byte
                length = struct.unpack("!i", read_exactly(self.client, 4))[0]
                body = read_exactly(self.client, length - 4)
                code = struct.unpack("!i", body[:4])[0]
                self.server.sendall(struct.pack("!i", length) + body)
                if code in (SSL_REQUEST, GSSENC_REQUEST):
                    # The server's one-byte answer ("N"), before any message of its own.
                    self.client.sendall(read_exactly(self.server, 1))
                    continue
                break
            threading.Thread(target=self.from_server, daemon=True).start()
            while True:
                kind = read_exactly(self.client, 1)
                length = struct.unpack("!i", read_exactly(self.client, 4))[0]
                payload = read_exactly(self.client, length - 4)
                sql = None
                if kind == b"Q":
                    sql, _ = cstring(payload, 0)
                elif kind == b"P":
                    _, at = cstring(payload, 0)
                    sql, _ = cstring(payload, at)
                if sql is not None and self.fault is None:
                    fault = self.faults.arm(sql)
                    if fault == "close":
                        self.close()
                        return
                    self.fault = fault
                self.server.sendall(kind + struct.pack("!i", length) + payload)
        except (EOFError, OSError, ValueError, struct.error):
            pass
        self.close()  # the client went: the server ends its session (and its transaction)

    def from_server(self):
        try:
            while True:
                kind = read_exactly(self.server, 1)
                length = struct.unpack("!i", read_exactly(self.server, 4))[0]
                payload = read_exactly(self.server, length - 4)
                fault = self.fault
                if fault == "silence":
                    continue
                if fault == "garbage":
                    self.client.sendall(b"\x1b\xff\xff\xff\xf0\x1b[2J garbage \x00\x07")
                    break
                out = [(kind, payload)]
                if fault == "columns" and kind in (b"T", b"D"):
                    out = [(kind, fewer_columns(kind, payload))]
                elif fault == "text" and kind in (b"T", b"D"):
                    out = [(kind, all_text(kind, payload))]
                elif fault == "null" and kind == b"D":
                    out = [(kind, all_null(payload))]
                elif fault == "rows" and kind == b"D":
                    out = [(kind, payload), (kind, payload)]
                if kind == b"Z" and fault is not None:
                    self.fault = None
                self.client.sendall(b"".join(message(k, p) for k, p in out))
        except (EOFError, OSError, ValueError, struct.error):
            pass
        self.close()


def deaf(client, log):
    with open(log, "a") as out:
        out.write("deaf: a connection taken\n")
    try:
        while client.recv(4096):
            pass
    except OSError:
        pass
    client.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int, default=0)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--fault", required=True,
                        choices=["columns", "text", "null", "rows", "garbage", "silence", "close", "deaf"])
    parser.add_argument("--match", default="")
    parser.add_argument("--nth", type=int, default=1)
    options = parser.parse_args()
    faults = Faults(options.fault, options.match, options.nth, options.log)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    fresh = options.ready + ".new"
    with open(fresh, "w") as ready:
        ready.write("%d\n" % listener.getsockname()[1])
    os.rename(fresh, options.ready)

    while True:
        client, _ = listener.accept()
        if options.fault == "deaf":
            threading.Thread(target=deaf, args=(client, options.log), daemon=True).start()
            continue
        try:
            link = Link(client, options.upstream, faults)
        except OSError as error:
            sys.stderr.write("pg_fault_proxy: no server: %s\n" % error)
            client.close()
            continue
        threading.Thread(target=link.from_client, daemon=True).start()


if __name__ == "__main__":
    main()
