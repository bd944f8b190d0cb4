#!/usr/bin/env python3
"""A virtual-pad client for the tests, speaking plain WebSocket (RFC 6455)
with the standard library only. It reads commands from stdin, one per line,
and prints one result line per command:

  connect PORT [SOURCE [RCVBUF]]
                          -> OPEN | REFUSED  (from the local address SOURCE,
                                              with a receive buffer of RCVBUF bytes)
  recv SECONDS            -> TEXT <message> | CLOSE <code> | EOF | TIMEOUT
  send <text>             -> SENT
  answer PASSWORD [MODE]  -> SENT  (answers the last hello; MODE "decoded"
                                    hashes the decoded salt bytes instead)
  answerat MS PASSWORD    -> SENT <ms>  (answers the last hello MS milliseconds
                                         after its connect began, or at once when
                                         that is past; <ms>: when it was sent)
  hold COUNT PORT SOURCE [SPREAD]
                          -> HELD n  (opens COUNT more connections from SOURCE, or
                                     in turn from SPREAD addresses onwards from it,
                                     and reads the hello of each; n: hellos read)
  held                    -> OPEN n  (how many held connections are still open)
  flood PORT AT_ONCE ADDRESSES HOLD_MS [PER_SECOND]
                          -> FLOODING  (in the background, keeps AT_ONCE connections
                                        open from ADDRESSES loopback addresses in
                                        turn, 127.3.0.1 onwards; each reads its hello
                                        and never answers; one the server drops, or
                                        after HOLD_MS (0: never) one the flood closes
                                        itself, is replaced at once, or as soon as
                                        no more than PER_SECOND connections a second
                                        have been opened (0 or none: no such bound))
  flooded                 -> FLOOD greeted g dropped d failed f
                                       (hellos read, connections the server dropped
                                        after its hello, connections that failed
                                        before it)
  quit
"""
import base64
import hashlib
import ipaddress
import json
import os
import selectors
import socket
import struct
import sys
import threading
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class Client:
    def __init__(self):
        self.sock = None
        self.buffer = b""
        self.last_hello = None

    def connect(self, port, source="127.0.0.1", rcvbuf=0):
        self.buffer = b""
        self.started = time.monotonic()
        try:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if rcvbuf:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
            self.sock.bind((source, 0))
            self.sock.settimeout(30)
            self.sock.connect(("127.0.0.1", port))
        except OSError:
            return "REFUSED"
        key, request = upgrade_request(port)
        self.sock.sendall(request)
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return "REFUSED"
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        expected = base64.b64encode(hashlib.sha1(key + GUID).digest())
        if b" 101 " not in head.split(b"\r\n")[0] or expected not in head:
            return "BADHANDSHAKE"
        return "OPEN"

    def read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def recv(self, seconds):
        self.sock.settimeout(seconds)
        message = b""
        try:
            while True:
                b0, b1 = self.read_exact(2)
                opcode, length = b0 & 0x0F, b1 & 0x7F
                if length == 126:
                    length = struct.unpack(">H", self.read_exact(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self.read_exact(8))[0]
                mask = self.read_exact(4) if b1 & 0x80 else None
                payload = self.read_exact(length)
                if mask:
                    payload = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
                if opcode == 0x8:
                    code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1005
                    return "CLOSE %d" % code
                if opcode == 0x9:
                    self.send_frame(0xA, payload)
                    continue
                if opcode in (0x1, 0x0):
                    message += payload
                    if b0 & 0x80:
                        text = message.decode("utf-8")
                        try:
                            parsed = json.loads(text)
                            if isinstance(parsed, dict) and parsed.get("event") == "hello":
                                self.last_hello = parsed
                        except ValueError:
                            pass
                        return "TEXT " + text
        except socket.timeout:
            return "TIMEOUT"
        except (EOFError, ConnectionError):
            return "EOF"

    def send_frame(self, opcode, payload):
        mask = os.urandom(4)
        header = bytes([0x80 | opcode])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        masked = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        try:
            self.send_frame(0x1, text.encode("utf-8"))
            return "SENT"
        except (OSError, AttributeError):
            return "EOF"

    def answer_at(self, ms, password):
        delay = self.started + ms / 1000.0 - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sent_at = (time.monotonic() - self.started) * 1000.0
        result = self.answer(password, "text")
        return "%s %d" % (result, sent_at) if result == "SENT" else result

    def answer(self, password, mode):
        auth = self.last_hello["authentication"]
        salt = auth["salt"].encode()
        if mode == "decoded":
            salt = base64.b64decode(salt)
        secret = base64.b64encode(hashlib.sha256(password.encode() + salt).digest())
        answer = base64.b64encode(hashlib.sha256(secret + auth["challenge"].encode()).digest())
        return self.send(json.dumps({"event": "hello", "authentication": answer.decode()}))


def hold(held, count, port, source, spread=1):
    greeted = 0
    first = ipaddress.IPv4Address(source)
    for i in range(count):
        extra = Client()
        if extra.connect(port, str(first + i % spread)) == "OPEN" and extra.recv(30).startswith("TEXT "):
            greeted += 1
        held.append(extra)
    return "HELD %d" % greeted


def still_open(held):
    count = 0
    for extra in held:
        try:
            extra.sock.setblocking(False)
            if extra.sock.recv(1, socket.MSG_PEEK):
                count += 1
        except BlockingIOError:
            count += 1
        except (OSError, AttributeError):
            pass
    return "OPEN %d" % count


def upgrade_request(port):
    key = base64.b64encode(os.urandom(16))
    return key, (b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
            b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
            % (port, key))


class Flood:
    """Non-blocking connections on one selector in a thread of their own. It
    ends by itself after LIMIT_SECONDS or LIMIT_CONNECTIONS, whichever is first."""

    LIMIT_SECONDS = 600
    LIMIT_CONNECTIONS = 2000000

    def __init__(self, port, at_once, addresses, hold_ms, per_second=0):
        first = ipaddress.IPv4Address("127.3.0.1")
        self.sources = [str(first + i) for i in range(addresses)]
        self.port = port
        self.at_once = at_once
        self.hold = hold_ms / 1000.0
        self.per_second = per_second
        self.next_source = 0
        self.greeted = 0
        self.dropped = 0
        self.failed = 0
        self.selector = selectors.DefaultSelector()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open_one(self):
        source = self.sources[self.next_source % len(self.sources)]
        self.next_source += 1
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # Closed with a reset: no TIME_WAIT piles up on the flood's side.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        try:
            # IP_BIND_ADDRESS_NO_PORT: the port is chosen at connect, per peer.
            sock.setsockopt(socket.IPPROTO_IP, 24, 1)
        except OSError:
            pass
        sock.setblocking(False)
        try:
            sock.bind((source, 0))
            sock.connect_ex(("127.0.0.1", self.port))
        except OSError:
            pass
        state = {"phase": "connecting", "buffer": b"", "greeted_at": None}
        self.selector.register(sock, selectors.EVENT_WRITE, state)

    def close(self, sock, state):
        self.selector.unregister(sock)
        sock.close()
        if state["phase"] == "greeted":
            self.dropped += 1
        else:
            self.failed += 1

    def step(self, key):
        sock, state = key.fileobj, key.data
        if state["phase"] == "connecting":
            if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                self.close(sock, state)
                return
            try:
                sock.send(upgrade_request(self.port)[1])
            except OSError:
                self.close(sock, state)
                return
            state["phase"] = "upgrading"
            self.selector.modify(sock, selectors.EVENT_READ, state)
            return
        try:
            chunk = sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            chunk = b""
        if not chunk:
            self.close(sock, state)
            return
        if state["phase"] == "greeted":
            return
        state["buffer"] += chunk
        head, found, rest = state["buffer"].partition(b"\r\n\r\n")
        if found and b" 101 " not in head.split(b"\r\n")[0]:
            self.close(sock, state)
        elif found and len(rest) >= 2:  # the first frame: the hello
            state["phase"] = "greeted"
            state["greeted_at"] = time.monotonic()
            state["buffer"] = b""
            self.greeted += 1

    def run(self):
        start = time.monotonic()
        end = start + self.LIMIT_SECONDS
        while not self.stopping.is_set() and time.monotonic() < end:
            allowed = self.LIMIT_CONNECTIONS
            if self.per_second:
                allowed = min(allowed, self.per_second * (time.monotonic() - start) + 1)
            while len(self.selector.get_map()) < self.at_once and self.next_source < allowed:
                self.open_one()
            for key, _ in self.selector.select(timeout=0.01):
                self.step(key)
            if self.hold:
                now = time.monotonic()
                for key in list(self.selector.get_map().values()):
                    at = key.data["greeted_at"]
                    if at is not None and now - at >= self.hold:
                        self.selector.unregister(key.fileobj)
                        key.fileobj.close()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()

    def stop(self):
        self.stopping.set()
        self.thread.join()

    def report(self):
        return "FLOOD greeted %d dropped %d failed %d" % (self.greeted, self.dropped, self.failed)


def main():
    client = Client()
    held = []
    flood = None
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        if command == "connect":
            parts = rest.split(" ")
            result = client.connect(int(parts[0]), *parts[1:2], *[int(p) for p in parts[2:3]])
        elif command == "hold":
            parts = rest.split(" ")
            result = hold(held, int(parts[0]), int(parts[1]), parts[2], *[int(p) for p in parts[3:4]])
        elif command == "held":
            result = still_open(held)
        elif command == "flood":
            parts = [int(p) for p in rest.split(" ")]
            flood = Flood(*parts)
            result = "FLOODING"
        elif command == "flooded":
            result = flood.report() if flood else "NOFLOOD"
        elif command == "recv":
            result = client.recv(float(rest))
        elif command == "send":
            result = client.send(rest)
        elif command == "answerat":
            parts = rest.split(" ")
            result = client.answer_at(float(parts[0]), parts[1])
        elif command == "answer":
            parts = rest.split(" ")
            result = client.answer(parts[0], parts[1] if len(parts) > 1 else "text")
        elif command == "quit":
            break
        else:
            result = "UNKNOWN"
        print(result, flush=True)
    if flood:
        flood.stop()


if __name__ == "__main__":
    main()
