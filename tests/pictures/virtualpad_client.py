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
  hold COUNT PORT SOURCE  -> HELD n  (opens COUNT more connections from SOURCE
                                     and reads the hello of each; n: hellos read)
  held                    -> OPEN n  (how many held connections are still open)
  quit
"""
import base64
import hashlib
import json
import os
import socket
import struct
import sys

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class Client:
    def __init__(self):
        self.sock = None
        self.buffer = b""
        self.last_hello = None

    def connect(self, port, source="127.0.0.1", rcvbuf=0):
        self.buffer = b""
        try:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if rcvbuf:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
            self.sock.bind((source, 0))
            self.sock.settimeout(5)
            self.sock.connect(("127.0.0.1", port))
        except OSError:
            return "REFUSED"
        key = base64.b64encode(os.urandom(16))
        request = (b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                   b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                   % (port, key))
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

    def answer(self, password, mode):
        auth = self.last_hello["authentication"]
        salt = auth["salt"].encode()
        if mode == "decoded":
            salt = base64.b64decode(salt)
        secret = base64.b64encode(hashlib.sha256(password.encode() + salt).digest())
        answer = base64.b64encode(hashlib.sha256(secret + auth["challenge"].encode()).digest())
        return self.send(json.dumps({"event": "hello", "authentication": answer.decode()}))


def hold(held, count, port, source):
    greeted = 0
    for _ in range(count):
        extra = Client()
        if extra.connect(port, source) == "OPEN" and extra.recv(5).startswith("TEXT "):
            greeted += 1
        held.append(extra)
    return "HELD %d" % greeted


def still_open(held):
    count = 0
    for extra in held:
        try:
            extra.sock.settimeout(0.05)
            if extra.sock.recv(1):
                count += 1
        except socket.timeout:
            count += 1
        except (OSError, AttributeError):
            pass
    return "OPEN %d" % count


def main():
    client = Client()
    held = []
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        if command == "connect":
            parts = rest.split(" ")
            result = client.connect(int(parts[0]), *parts[1:2], *[int(p) for p in parts[2:3]])
        elif command == "hold":
            parts = rest.split(" ")
            result = hold(held, int(parts[0]), int(parts[1]), parts[2])
        elif command == "held":
            result = still_open(held)
        elif command == "recv":
            result = client.recv(float(rest))
        elif command == "send":
            result = client.send(rest)
        elif command == "answer":
            parts = rest.split(" ")
            result = client.answer(parts[0], parts[1] if len(parts) > 1 else "text")
        elif command == "quit":
            break
        else:
            result = "UNKNOWN"
        print(result, flush=True)


if __name__ == "__main__":
    main()
