"""The phone's side of Quick Share's cryptography and messages, written apart from Tavrin's
(Python's cryptography package and a hand-made protobuf encoder), so that the two cannot share
a misreading. Run alone, it prints a fixed handshake's transcript for the C++ known-answer
test:   python3 phone_crypto.py"""

import hashlib
import hmac

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF


# Protobuf's wire format, by hand: varints and length-delimited fields.
def varint(value):
    if value < 0:
        value += 1 << 64
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def field_bytes(number, value):
    if isinstance(value, str):
        value = value.encode()
    return varint(number << 3 | 2) + varint(len(value)) + value


def hkdf(key, salt, info, length=32):
    return HKDF(algorithm=hashes.SHA256(), length=length, salt=salt, info=info).derive(key)


def signed_coordinate(value):
    """Minimal two's complement, big-endian."""
    while len(value) > 1 and value[0] == 0 and not value[1] & 0x80:
        value = value[1:]
    return b"\0" + value if value[0] & 0x80 else value


def public_key_message(private_key):
    numbers = private_key.public_key().public_numbers()
    x = signed_coordinate(numbers.x.to_bytes(32, "big"))
    y = signed_coordinate(numbers.y.to_bytes(32, "big"))
    return field_varint(1, 1) + field_bytes(2, field_bytes(1, x) + field_bytes(2, y))


def ukey2_message(kind, data):
    return field_varint(1, kind) + field_bytes(2, data)


def client_finish(private_key):
    return ukey2_message(4, field_bytes(1, public_key_message(private_key)))


def client_init(random, finish):
    commitment = field_varint(1, 100) + field_bytes(2, hashlib.sha512(finish).digest())
    init = (field_varint(1, 1) + field_bytes(2, random) + field_bytes(3, commitment)
            + field_bytes(4, "AES_256_CBC-HMAC_SHA256"))
    return ukey2_message(2, init)


def server_init(random, private_key):
    init = (field_varint(1, 1) + field_bytes(2, random) + field_varint(3, 100)
            + field_bytes(4, public_key_message(private_key)))
    return ukey2_message(3, init)


def session_keys(own_private, peer_public, m1, m2):
    shared = own_private.exchange(ec.ECDH(), peer_public)
    dhs = hashlib.sha256(shared).digest()
    auth = hkdf(dhs, b"UKEY2 v1 auth", m1 + m2)
    following = hkdf(dhs, b"UKEY2 v1 next", m1 + m2)
    keys = {"auth": auth}
    for side in ("client", "server"):
        d2d = hkdf(following, hashlib.sha256(b"D2D").digest(), side.encode())
        salt = hashlib.sha256(b"SecureMessage").digest()
        keys[side] = (hkdf(d2d, salt, b"ENC:2"), hkdf(d2d, salt, b"SIG:1"))
    return keys


def confirmation_code(auth):
    value, multiplier = 0, 1
    for byte in auth:
        signed = byte - 256 if byte > 127 else byte
        value = (value + signed * multiplier) % 9973 if value + signed * multiplier >= 0 else \
            -((-(value + signed * multiplier)) % 9973)
        multiplier = multiplier * 31 % 9973
    return "%04d" % abs(value)


def seal(keys, sequence, frame, iv):
    """A SecureMessage carrying `frame` as DeviceToDeviceMessage number `sequence`."""
    encryption, signing = keys
    inner = field_bytes(1, frame) + field_varint(2, sequence)
    padder = padding.PKCS7(128).padder()
    padded = padder.update(inner) + padder.finalize()
    encryptor = Cipher(algorithms.AES(encryption), modes.CBC(iv)).encryptor()
    body = encryptor.update(padded) + encryptor.finalize()
    metadata = field_varint(1, 13) + field_varint(2, 1)
    header = field_varint(1, 1) + field_varint(2, 2) + field_bytes(5, iv) + field_bytes(6, metadata)
    header_and_body = field_bytes(1, header) + field_bytes(2, body)
    signature = hmac.new(signing, header_and_body, hashlib.sha256).digest()
    return field_bytes(1, header_and_body) + field_bytes(2, signature)


def private_key(scalar_hex):
    return ec.derive_private_key(int(scalar_hex, 16), ec.SECP256R1())


if __name__ == "__main__":
    client = private_key("c1" * 32)
    server = private_key("5e" * 31 + "01")
    client_random = bytes(range(32))
    server_random = bytes(range(32, 64))
    finish = client_finish(client)
    m1 = client_init(client_random, finish)
    m2 = server_init(server_random, server)
    keys = session_keys(server, client.public_key(), m1, m2)
    print("clientInit", m1.hex())
    print("clientFinish", finish.hex())
    print("serverInit", m2.hex())
    print("auth", keys["auth"].hex())
    print("clientEncryption", keys["client"][0].hex())
    print("clientSigning", keys["client"][1].hex())
    print("serverEncryption", keys["server"][0].hex())
    print("serverSigning", keys["server"][1].hex())
    print("code", confirmation_code(keys["auth"]))
    print("serverSealed", seal(keys["server"], 1, b"hello from the phone", bytes([7] * 16)).hex())
    print("clientSealed", seal(keys["client"], 1, b"ping", bytes([9] * 16)).hex())
