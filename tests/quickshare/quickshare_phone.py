"""A Quick Share phone for Tavrin's tests, written from the protocol's description and apart
from Tavrin's code: it takes one connection after another on its TCP port, runs the receiving
side, holds the sender to what a strict phone checks, and does what its person is scripted to
do. What it sees goes to the log, one line a fact; files it takes go to --save.

  quickshare_phone.py --listen ADDRESS --save DIR --log FILE [--answer accept|decline|no-space|
      unsupported|timeout|silent|cancel-during-transfer|stall-during-transfer|bad-signature|
      alert]
      [--decide-after SECONDS] [--mdns NAME|--mdns-nameless] [--withdraw-after SECONDS]
      [--stop-reading-after BYTES|--close-after BYTES|--never-confirm|--close-instead-of-ack]
      [--last-chunk-at-zero] [--drip SECONDS] [--read-rate BYTES_PER_SECOND]

The faults a real receiver has are scripted too: it stops reading (its TCP window closed),
closes early, takes every byte and never answers the disconnect, closes without the ack, or
ends its own frames with the empty last chunk at offset 0; with --read-rate it takes the
files' bytes no faster than that, as over slow Wi-Fi. With --drip it is no phone but a
peer that never ends its first frame: a length of 1 MiB, then a byte every SECONDS. It saves each file by the name
its chunks give, as some receivers do.

With --mdns it also answers mDNS queries for its service (on 224.0.0.251:5353, as phones do,
with the name in its EndpointInfo, or none with --mdns-nameless), and with --withdraw-after it
says goodbye after that long. It prints "ready PORT" once it listens."""

import argparse
import hashlib
import hmac
import os
import select
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phone_crypto as pc  # noqa: E402

from cryptography.hazmat.primitives import padding  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

MAX_FRAME = 1 << 20
LAST_CHUNK = 1


class Refused(Exception):
    """The sender broke the protocol: the phone logs it and closes."""


def fields(data):
    """Protobuf's wire format read by hand: field number -> list of values (ints or bytes)."""
    out = {}
    at = 0

    def varint():
        nonlocal at
        value, shift = 0, 0
        while True:
            if at >= len(data):
                raise Refused("a cut varint")
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
            if shift > 63:
                raise Refused("a varint too long")

    while at < len(data):
        key = varint()
        number, kind = key >> 3, key & 7
        if kind == 0:
            value = varint()
        elif kind == 2:
            length = varint()
            if at + length > len(data):
                raise Refused("a field longer than its message")
            value = data[at:at + length]
            at += length
        elif kind == 1:
            value = data[at:at + 8]
            at += 8
        elif kind == 5:
            value = data[at:at + 4]
            at += 4
        else:
            raise Refused("a wire type %d" % kind)
        out.setdefault(number, []).append(value)
    return out


def one(message, number, default=None):
    values = message.get(number)
    return values[-1] if values else default


def signed64(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def offline_frame(frame_type, field_number, body):
    v1 = pc.field_varint(1, frame_type) + pc.field_bytes(field_number, body)
    return pc.field_varint(1, 1) + pc.field_bytes(2, v1)


def sharing_frame(frame_type, field_number=None, body=b""):
    v1 = pc.field_varint(1, frame_type)
    if field_number:
        v1 += pc.field_bytes(field_number, body)
    return pc.field_varint(1, 1) + pc.field_bytes(2, v1)


class Connection:
    def __init__(self, sock, options, log):
        self.sock = sock
        self.options = options
        self.log = log
        self.sent_number = 0
        self.received_number = 0
        self.ivs = set()
        self.keys = None
        self.payloads = {}
        self.lock = threading.Lock()

    # The framing.
    def read_frame(self):
        head = self.read_exactly(4)
        (length,) = struct.unpack(">I", head)
        if length > MAX_FRAME:
            raise Refused("a frame of %d bytes" % length)
        return self.read_exactly(length)

    def read_exactly(self, count):
        data = bytearray(count)
        view = memoryview(data)
        got = 0
        while got < count:
            read = self.sock.recv_into(view[got:])
            if not read:
                raise EOFError
            got += read
        return bytes(data)

    def write_frame(self, data):
        with self.lock:
            self.sock.sendall(struct.pack(">I", len(data)) + data)

    # The secure channel, the phone's side: it sends with the server keys.
    def seal(self, frame, break_signature=False):
        with self.lock:
            self.sent_number += 1
            number = self.sent_number
        message = pc.seal(self.keys["server"], number, frame, os.urandom(16))
        if break_signature:
            message = message[:-1] + bytes([message[-1] ^ 1])
        self.write_frame(message)

    def open(self, data):
        """The frame inside a sealed message, as a view of the opened bytes (a file's chunk is
        never copied on its way in)."""
        secure = fields(memoryview(data))
        header_and_body = one(secure, 1, b"")
        signature = one(secure, 2, b"")
        expected = hmac.new(self.keys["client"][1], header_and_body, hashlib.sha256).digest()
        if not hmac.compare_digest(signature, expected):
            raise Refused("a message with a wrong signature")
        parts = fields(header_and_body)
        header = fields(one(parts, 1, b""))
        if one(header, 1) != 1 or one(header, 2) != 2:
            raise Refused("a message not HMAC-SHA256 and AES-256-CBC")
        iv = bytes(one(header, 5, b""))
        if len(iv) != 16 or iv in self.ivs:
            raise Refused("an IV used before or of the wrong size")
        self.ivs.add(iv)
        metadata = fields(one(header, 6, b""))
        if one(metadata, 1) != 13 or one(metadata, 2) != 1:
            raise Refused("no DEVICE_TO_DEVICE_MESSAGE metadata")
        decryptor = Cipher(algorithms.AES(self.keys["client"][0]), modes.CBC(iv)).decryptor()
        padded = decryptor.update(one(parts, 2, b"")) + decryptor.finalize()
        unpadder = padding.PKCS7(128).unpadder()
        inner = fields(memoryview(unpadder.update(padded) + unpadder.finalize()))
        number = one(inner, 2, 0)
        if number != self.received_number + 1:
            raise Refused("sequence number %d after %d" % (number, self.received_number))
        self.received_number = number
        return one(inner, 1, b"")

    def send_bytes_payload(self, frame):
        payload_id = int.from_bytes(os.urandom(7), "big") + 1
        # Receivers of other makes put the empty last chunk at offset 0.
        end = 0 if self.options.last_chunk_at_zero else len(frame)
        for offset, flags, body in ((0, 0, frame), (end, LAST_CHUNK, b"")):
            header = (pc.field_varint(1, payload_id) + pc.field_varint(2, 1)
                      + pc.field_varint(3, len(frame)))
            chunk = pc.field_varint(1, flags) + pc.field_varint(2, offset) + pc.field_bytes(3, body)
            transfer = pc.field_varint(1, 1) + pc.field_bytes(2, header) + pc.field_bytes(3, chunk)
            self.seal(offline_frame(3, 4, transfer))

    def send_sharing(self, frame_type, field_number=None, body=b""):
        self.send_bytes_payload(sharing_frame(frame_type, field_number, body))

    # The plain part: the request, UKEY2 and the two ConnectionResponses.
    def handshake(self):
        request = fields(self.read_frame())
        v1 = fields(one(request, 2, b""))
        if one(request, 1) != 1 or one(v1, 1) != 1:
            raise Refused("no ConnectionRequest first")
        connection = fields(one(v1, 2, b""))
        endpoint_id = one(connection, 1, b"").decode()
        if len(endpoint_id) != 4 or not endpoint_id.isalnum():
            raise Refused("an endpoint id that is not 4 letters or digits")
        if 5 not in connection.get(5, []):
            raise Refused("no WIFI_LAN medium")
        info = one(connection, 6, b"")
        if len(info) < 18 or info[0] & 0x10 or (info[0] >> 1) & 7 != 3:
            raise Refused("an EndpointInfo not visible, or not a laptop")
        name = info[18:18 + info[17]].decode()
        self.log("request id=%s name=%s" % (endpoint_id, name))

        m1 = self.read_frame()
        init_message = fields(m1)
        if one(init_message, 1) != 2:
            raise Refused("no ClientInit")
        init = fields(one(init_message, 2, b""))
        commitments = [fields(c) for c in init.get(3, [])]
        commitment = next((one(c, 2) for c in commitments if one(c, 1) == 100), None)
        if one(init, 1) != 1 or len(one(init, 2, b"")) != 32 or commitment is None:
            raise Refused("a ClientInit without version 1, its random or a P-256 commitment")
        if one(init, 4, b"") != b"AES_256_CBC-HMAC_SHA256":
            raise Refused("another next protocol")
        if self.options.answer == "alert":
            self.write_frame(pc.ukey2_message(1, pc.field_varint(1, 101)))
            raise EOFError
        own = ec.generate_private_key(ec.SECP256R1())
        m2 = pc.server_init(os.urandom(32), own)
        self.write_frame(m2)

        finish = self.read_frame()
        if hashlib.sha512(finish).digest() != commitment:
            raise Refused("a ClientFinish that is not what was committed to")
        key = fields(one(fields(one(fields(finish), 2, b"")), 1, b""))
        point = fields(one(key, 2, b""))
        coordinates = [one(point, 1, b""), one(point, 2, b"")]
        for value in coordinates:
            # A strict (Java) reader takes them as signed: the top bit set means negative.
            if not value or value[0] & 0x80 or (len(value) > 1 and value[0] == 0
                                                 and not value[1] & 0x80):
                raise Refused("a coordinate not in minimal two's complement")
        x, y = (int.from_bytes(v, "big") for v in coordinates)
        peer = ec.EllipticCurvePublicNumbers(x, y, ec.SECP256R1()).public_key()
        self.keys = pc.session_keys(own, peer, m1, m2)
        self.log("code %s" % pc.confirmation_code(self.keys["auth"]))

        # The sender's ConnectionResponse comes without waiting for the phone's.
        response = fields(one(fields(self.read_frame()), 2, b""))
        if one(response, 1) != 2:
            raise Refused("no ConnectionResponse from the sender")
        body = fields(one(response, 3, b""))
        os_type = one(fields(one(body, 4, b"")), 1)
        if one(body, 3) != 1 or os_type in (None, 100):
            raise Refused("a ConnectionResponse that a Samsung phone drops (os %s)" % os_type)
        own_response = (pc.field_varint(1, 0) + pc.field_varint(3, 1)
                        + pc.field_bytes(4, pc.field_varint(1, 1)))
        self.write_frame(offline_frame(2, 3, own_response))

    # The encrypted part.
    def one_frame(self):
        """The next frame: a keep-alive is answered (or its answer checked) here, and None
        returned for it."""
        frame = fields(self.open(self.read_frame()))
        v1 = fields(one(frame, 2, b""))
        kind = one(v1, 1)
        if kind != 5:
            return kind, v1
        alive = fields(one(v1, 6, b""))
        if one(alive, 1, 0):
            self.log("keep-alive answered %d" % one(alive, 2, 0))
        else:
            self.seal(offline_frame(5, 6, pc.field_varint(1, 1)
                                    + pc.field_varint(2, one(alive, 2, 0))))
            self.log("keep-alive from the sender")
        return None

    def next_frame(self):
        """The next frame that is not a keep-alive."""
        while True:
            got = self.one_frame()
            if got:
                return got

    def next_sharing_frame(self):
        while True:
            kind, v1 = self.next_frame()
            if kind == 6:
                raise EOFError
            if kind != 3:
                continue
            transfer = fields(one(v1, 4, b""))
            header = fields(one(transfer, 2, b""))
            if one(header, 2) != 1:
                raise Refused("a file before the files were accepted")
            chunk = fields(one(transfer, 3, b""))
            payload = self.payloads.setdefault(one(header, 1), b"")
            if one(chunk, 2, 0) != len(payload):
                raise Refused("a BYTES payload's chunks out of order")
            payload += one(chunk, 3, b"")
            self.payloads[one(header, 1)] = payload
            if one(chunk, 1, 0) & LAST_CHUNK:
                if len(payload) != one(header, 3, -1):
                    raise Refused("a BYTES payload of another size than its header's")
                del self.payloads[one(header, 1)]
                sharing = fields(one(fields(payload), 2, b""))
                return one(sharing, 1), sharing

    def pair(self):
        kind, frame = self.next_sharing_frame()
        if kind != 3:
            raise Refused("no PairedKeyEncryption first")
        encryption = fields(one(frame, 4, b""))
        if len(one(encryption, 1, b"")) == 0 or len(one(encryption, 2, b"")) != 6:
            raise Refused("a PairedKeyEncryption without its data")
        if self.options.qr_url:
            # The sender that showed the code proves that it holds the code's key.
            proof = one(encryption, 4, b"")
            if not qr_proof_holds(self.options.qr_url, self.keys["auth"], proof):
                raise Refused("no proof of the scanned code's key")
            self.log("the code's proof holds")
        self.send_sharing(3, 4, pc.field_bytes(1, os.urandom(72)) + pc.field_bytes(2, os.urandom(6)))
        kind, frame = self.next_sharing_frame()
        if kind != 4:
            raise Refused("no PairedKeyResult after it")
        self.send_sharing(4, 5, pc.field_varint(1, 3))

    def introduction(self):
        kind, frame = self.next_sharing_frame()
        if kind != 1:
            raise Refused("no Introduction")
        introduction = fields(one(frame, 2, b""))
        if one(introduction, 8) != 1 or one(introduction, 6) != 1:
            raise Refused("an Introduction without use_case NEARBY_SHARE or start_transfer")
        files = []
        for raw in introduction.get(1, []):
            meta = fields(raw)
            name = one(meta, 1, b"").decode()
            size = signed64(one(meta, 4, 0))
            mime = one(meta, 5, b"").decode()
            if any(c in name for c in ":/\\\0") or size <= 0 or one(meta, 6, 0) == 0:
                raise Refused("a file's name, size or id a phone refuses")
            if mime.startswith("image/") and one(meta, 2) != 1:
                raise Refused("an image not of type IMAGE")
            files.append({"name": name, "size": size, "payload": signed64(one(meta, 3, 0))})
            self.log("offered %s %d %s" % (name, size, mime))
        return files

    def decide(self):
        """Keeps the sender waiting as long as the person is scripted to, with keep-alives of
        its own every 2 s, and answering the sender's."""
        deadline = time.monotonic() + self.options.decide_after
        number = 0
        next_alive = time.monotonic() + 2
        while time.monotonic() < deadline:
            wait = max(0, min(deadline, next_alive) - time.monotonic())
            readable, _, _ = select.select([self.sock], [], [], wait)
            if readable:
                got = self.one_frame()
                if got and got[0] == 6:
                    raise EOFError
                if got:
                    self.log("while deciding: frame %s" % got[0])
            if time.monotonic() >= next_alive:
                number += 1
                self.seal(offline_frame(5, 6, pc.field_varint(1, 0) + pc.field_varint(2, number)))
                next_alive = time.monotonic() + 2

    def skim_files(self, files):
        """For the benchmark, a receiver that is not the limit: the files' frames counted and
        dropped unopened (so many pieces of 512 KiB a file, and its empty last one)."""
        frames = sum(-(-f["size"] // (512 * 1024)) + 1 for f in files)
        for _ in range(frames):
            self.read_frame()
        self.received_number += frames
        self.log("skimmed %d frames" % frames)

    def receive_files(self, files):
        by_payload = {f["payload"]: f for f in files}
        left = len(files)
        cancel_after = self.options.answer == "cancel-during-transfer"
        stall_after = self.options.answer == "stall-during-transfer"
        taken = 0  # of the files' bytes
        while left:
            kind, v1 = self.next_frame()
            if kind == 6:
                raise Refused("a disconnection before every file came")
            if kind != 3:
                continue
            transfer = fields(one(v1, 4, b""))
            header = fields(one(transfer, 2, b""))
            chunk = fields(one(transfer, 3, b""))
            entry = by_payload.get(signed64(one(header, 1, 0)))
            if one(header, 2) != 2 or entry is None:
                raise Refused("a payload that is no file offered")
            if one(header, 3) != entry["size"]:
                raise Refused("a file of another size than offered")
            # Saved by the name its chunks give, as some receivers do.
            if bytes(one(header, 5, b"")).decode() != entry["name"]:
                raise Refused("a file's chunk without the name offered")
            data = entry.setdefault("data", bytearray())
            offset, flags, body = one(chunk, 2, 0), one(chunk, 1, 0), one(chunk, 3, b"")
            if offset != len(data):
                raise Refused("a chunk at %d after %d bytes" % (offset, len(data)))
            if flags & LAST_CHUNK:
                if body or offset != entry["size"]:
                    raise Refused("a last chunk with data, or before the end")
                path = os.path.join(self.options.save, entry["name"])
                with open(path, "wb") as out:
                    out.write(data)
                self.log("received %s sha256=%s" % (entry["name"], hashlib.sha256(data).hexdigest()))
                left -= 1
                continue
            if len(body) > 512 * 1024:
                raise Refused("a chunk over 512 KiB")
            data += body
            taken += len(body)
            if self.options.read_rate:
                time.sleep(len(body) / self.options.read_rate)  # a phone on slow Wi-Fi
            if stall_after or (self.options.stop_reading_after is not None
                               and taken >= self.options.stop_reading_after):
                self.log("stopped reading")
                time.sleep(3600)
            if self.options.close_after is not None and taken >= self.options.close_after:
                self.log("closed early")
                raise EOFError
            if cancel_after:
                self.send_sharing(6)
                self.log("cancelled by its person")
                self.drain()
                raise EOFError

    def drain(self, seconds=2.0):
        """Reads what the sender still sends until it closes: a socket closed with bytes unread
        is reset, and the reset may take the phone's last frames with it."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.sock], [], [], deadline - time.monotonic())
            if readable and not self.sock.recv(1 << 16):
                return

    def run(self):
        self.handshake()
        self.pair()
        files = self.introduction()
        answer = self.options.answer
        if answer == "bad-signature":
            self.seal(offline_frame(5, 6, pc.field_varint(1, 0)), break_signature=True)
            self.log("sent a bad signature")
            raise EOFError
        if answer == "silent":
            time.sleep(3600)
        self.decide()
        statuses = {"decline": 2, "no-space": 3, "unsupported": 4, "timeout": 5}
        if answer in statuses:
            self.send_sharing(2, 3, pc.field_varint(1, statuses[answer]))
            self.log("answered %s" % answer)
            self.next_frame()  # the sender goes
            return
        self.send_sharing(2, 3, pc.field_varint(1, 1))
        self.log("accepted")
        if self.options.skim:
            self.skim_files(files)
        else:
            self.receive_files(files)
        kind, v1 = self.next_frame()
        if kind != 6 or not one(fields(one(v1, 7, b"")), 1):
            raise Refused("no safe disconnect after the files")
        if self.options.never_confirm:
            self.log("asked to disconnect: no answer")
            time.sleep(3600)
        if self.options.close_instead_of_ack:
            self.log("closed without the ack")
            return
        self.seal(offline_frame(6, 7, pc.field_varint(2, 1)))
        self.log("disconnected safely")


def qr_key(url):
    """The key bytes of a QR code's URL, as the phone reads them."""
    import base64
    key = url.split("#key=", 1)[1]
    return base64.urlsafe_b64decode(key + "=" * (-len(key) % 4))


def qr_secrets(url):
    """What a phone derives from a scanned code: the advertising token and the name key."""
    key = qr_key(url)
    return pc.hkdf(key, b"", b"advertisingContext", 16), pc.hkdf(key, b"", b"encryptionKey", 16)


def qr_proof_holds(url, auth, proof):
    """Whether `proof` (r ‖ s) signs the auth string for the point the URL names."""
    from cryptography.exceptions import InvalidSignature
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import utils
    key = qr_key(url)
    if len(key) != 35 or key[:2] != b"\0\0" or len(proof) != 64:
        return False
    public = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), key[2:])
    signature = utils.encode_dss_signature(int.from_bytes(proof[:32], "big"),
                                           int.from_bytes(proof[32:], "big"))
    try:
        public.verify(signature, auth, ec.ECDSA(hashes.SHA256()))
        return True
    except InvalidSignature:
        return False


def plain_copy(sock, options, log):
    """The same files without Quick Share, for the benchmark: each as a name and a size, then its
    bytes; received, hashed and saved as the phone does; "ok" once a name of length 0 ends it."""
    reader = sock.makefile("rb", buffering=1 << 20)
    count = 0
    while True:
        length = struct.unpack(">I", reader.read(4))[0]
        if length == 0:
            break
        name = reader.read(length).decode()
        left = struct.unpack(">Q", reader.read(8))[0]
        digest = hashlib.sha256()
        with open(os.path.join(options.save, name), "wb") as out:
            while left:
                block = reader.read(min(left, 512 * 1024))
                if not block:
                    raise EOFError
                digest.update(block)
                out.write(block)
                left -= len(block)
        count += 1
    sock.sendall(b"ok")
    log("copied %d" % count)


MDNS_GROUP = "224.0.0.251"
SERVICE = "_FC9F5ED42C8A._tcp.local"


def dns_name(dotted):
    return b"".join(bytes([len(label)]) + label.encode() for label in dotted.split(".")) + b"\0"


def dns_record(owner, kind, ttl, data, flush=True):
    return dns_name(owner) + struct.pack(">HHIH", kind, 0x8001 if flush else 1, ttl, len(data)) + data


class Responder:
    """The phone's mDNS: its instance, answered to every query for the service."""

    def __init__(self, options, port, log):
        import base64
        self.options, self.port, self.log = options, port, log
        endpoint_id = "PH0N"
        raw = bytes([0x23]) + endpoint_id.encode() + bytes([0xFC, 0x9F, 0x5E, 0, 0])
        self.instance = base64.urlsafe_b64encode(raw).rstrip(b"=").decode() + "." + SERVICE
        self.host = "android-test-phone.local"
        if options.mdns_nameless:
            info = bytes([1 << 4 | 1 << 1]) + os.urandom(16)
        else:
            name = options.mdns.encode()
            info = bytes([1 << 1]) + os.urandom(16) + bytes([len(name)]) + name
        if options.qr_url:
            # After a scan: the token, or a hidden phone's name sealed for that computer alone.
            token, name_key = qr_secrets(options.qr_url)
            qr = token
            if options.qr_hidden_name:
                from cryptography.hazmat.primitives.ciphers.aead import AESGCM
                iv = os.urandom(12)
                qr = iv + AESGCM(name_key).encrypt(iv, options.qr_hidden_name.encode(), token)
            info += bytes([1, len(qr)]) + qr
        info += bytes([3, 1, 0])  # a capabilities TLV, which a sender skips
        self.txt = b"n=" + base64.urlsafe_b64encode(info).rstrip(b"=")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        self.sock.bind(("", 5353))
        membership = socket.inet_aton(MDNS_GROUP) + socket.inet_aton("0.0.0.0")
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)

    def answer(self, ttl):
        txt = bytes([len(self.txt)]) + self.txt
        records = [
            dns_record(SERVICE, 12, ttl, dns_name(self.instance), flush=False),
            dns_record(self.instance, 33, ttl, struct.pack(">HHH", 0, 0, self.port)
                       + dns_name(self.host)),
            dns_record(self.instance, 16, ttl, txt),
            dns_record(self.host, 1, ttl, socket.inet_aton(self.options.address)),
        ]
        packet = struct.pack(">HHHHHH", 0, 0x8400, 0, len(records), 0, 0) + b"".join(records)
        self.sock.sendto(packet, (MDNS_GROUP, 5353))

    def run(self):
        withdraw_at = (time.monotonic() + self.options.withdraw_after
                       if self.options.withdraw_after else None)
        self.answer(120)
        while True:
            wait = None if withdraw_at is None else max(0, withdraw_at - time.monotonic())
            readable, _, _ = select.select([self.sock], [], [], wait)
            if withdraw_at is not None and time.monotonic() >= withdraw_at:
                self.answer(0)
                self.log("withdrawn")
                return
            if not readable:
                continue
            packet, _ = self.sock.recvfrom(9000)
            flags = struct.unpack(">H", packet[2:4])[0] if len(packet) >= 12 else 0x8000
            if not flags & 0x8000 and dns_name(SERVICE).lower() in packet.lower():
                self.answer(120)
                self.log("answered a query")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--save", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--answer", default="accept")
    parser.add_argument("--decide-after", type=float, default=0)
    parser.add_argument("--drip", type=float, default=0)
    parser.add_argument("--read-rate", type=float, default=0)
    parser.add_argument("--mdns")
    parser.add_argument("--mdns-nameless", action="store_true")
    parser.add_argument("--address", default="127.0.0.1", help="the A record's address")
    parser.add_argument("--withdraw-after", type=float, default=0)
    parser.add_argument("--qr-url", help="the QR code it scanned: it advertises the code's token")
    parser.add_argument("--qr-hidden-name", help="with --mdns-nameless: its name, sealed")
    parser.add_argument("--plain", action="store_true",
                        help="no Quick Share: take plain copies of files (the benchmark's)")
    # A real receiver's faults.
    parser.add_argument("--stop-reading-after", type=int,
                        help="stops reading after this many of the files' bytes, its receive "
                        "buffer small, so that its TCP window closes")
    parser.add_argument("--close-after", type=int,
                        help="closes the connection after this many of the files' bytes")
    parser.add_argument("--never-confirm", action="store_true",
                        help="takes every byte and the disconnect, and never answers it")
    parser.add_argument("--close-instead-of-ack", action="store_true",
                        help="closes in order after the disconnect, without the ack")
    parser.add_argument("--last-chunk-at-zero", action="store_true",
                        help="ends its own frames with the empty last chunk at offset 0")
    parser.add_argument("--skim", action="store_true",
                        help="for the benchmark: drops the files' frames unopened")
    options = parser.parse_args()
    server = socket.socket(socket.AF_INET6 if ":" in options.listen else socket.AF_INET)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if options.stop_reading_after is not None:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    server.bind((options.listen, options.port))
    server.listen(4)
    log_lock = threading.Lock()

    def log(line):
        with log_lock, open(options.log, "a") as out:
            out.write(line + "\n")

    if options.mdns or options.mdns_nameless:
        responder = Responder(options, server.getsockname()[1], log)
        threading.Thread(target=responder.run, daemon=True).start()
    print("ready %d" % server.getsockname()[1], flush=True)
    while True:
        sock, _ = server.accept()

        def serve(sock=sock):
            try:
                if options.plain:
                    plain_copy(sock, options, log)
                    return
                if options.drip:
                    sock.sendall(struct.pack(">I", MAX_FRAME))
                    log("dripping")
                    while True:
                        time.sleep(options.drip)
                        sock.sendall(b"\x00")
                Connection(sock, options, log).run()
            except Refused as refusal:
                log("refused: %s" % refusal)
            except (EOFError, ConnectionError, OSError):
                log("closed")
            finally:
                sock.close()

        threading.Thread(target=serve, daemon=True).start()


if __name__ == "__main__":
    main()
