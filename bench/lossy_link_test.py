#!/usr/bin/env python3
"""Checks of bench/lossy_link.py: its link words, and a real link between two namespaces.

    python3 bench/lossy_link_test.py

The link checks need root, ip and /dev/net/tun, and are skipped without them. They make their own
namespaces (named after this process) and remove them whatever happens. They do not depend on
timing: the link keeps the server's packets in order, so once a marker sent after the data has
arrived, every datagram of the data that survived has arrived too.
"""

import ctypes
import os
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LINK = os.path.join(HERE, "lossy_link.py")
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import lossy_link  # noqa: E402

CLONE_NEWNET = 0x40000000
SO_RCVBUFFORCE = 33
SERVER_ADDR, CLIENT_ADDR, PORT = "10.77.0.1", "10.77.0.2", 9
MARKER = 0xFFFFFFFF


class LinkWords(unittest.TestCase):
    def test_words_give_delay_loss_and_limit(self):
        cases = [
            ([], (0.0, 0.0, 10000)),
            (["netem", "delay", "40ms", "loss", "0.5%"], (0.040, 0.005, 10000)),
            (["delay", "1.5s", "limit", "20"], (1.5, 0.0, 20)),
            (["delay", "250us", "loss", "100"], (0.000250, 1.0, 10000)),
            (["delay", "500"], (0.000500, 0.0, 10000)),  # a bare number is µs, as tc reads it
        ]
        for words, (delay, loss, limit) in cases:
            with self.subTest(words=words):
                got = lossy_link.parse_link(words)
                self.assertAlmostEqual(got[0], delay)
                self.assertAlmostEqual(got[1], loss)
                self.assertEqual(got[2], limit)

    def test_bad_words_are_refused_before_any_device_is_made(self):
        cases = [
            ["delay"],
            ["delay", "forty"],
            ["loss", "101%"],
            ["loss", "-1%"],
            ["limit", "0"],
            ["rate", "1mbit"],  # not a word this link knows: refused, not ignored
        ]
        for words in cases:
            with self.subTest(words=words):
                run = subprocess.run([sys.executable, LINK, "kvtx0", "kvtx1", *words],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertNotIn("ready", run.stdout)


def ip(*args, check=True):
    return subprocess.run(["ip", *args], capture_output=True, text=True, check=check, timeout=60)


class Link:
    """Two namespaces joined by the forwarder, torn down on exit whatever happened."""

    count = 0

    def __init__(self, words, seed="1"):
        Link.count += 1
        tag = f"{os.getpid()}x{Link.count}"
        self.ns_server, self.ns_client = f"kvlt-s-{tag}", f"kvlt-c-{tag}"
        self.tun_server, self.tun_client = f"kvls{tag}"[:15], f"kvlc{tag}"[:15]
        self.words, self.seed = words, seed
        self.proc = None
        self.counts = ""
        self.sockets = []

    def __enter__(self):
        try:
            for ns in (self.ns_server, self.ns_client):
                ip("netns", "add", ns)
                # No IPv6 chatter on the link: only the test's datagrams draw from the seed.
                subprocess.run(["ip", "netns", "exec", ns, "sysctl", "-qw",
                                "net.ipv6.conf.default.disable_ipv6=1"], check=False,
                               capture_output=True, timeout=60)
            env = dict(os.environ, BENCH_LINK_SEED=self.seed)
            self.proc = subprocess.Popen([sys.executable, LINK, self.tun_server, self.tun_client,
                                          *self.words], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, env=env)
            if self.proc.stdout.readline().strip() != "ready":
                raise RuntimeError("the link did not start: " + self.proc.stderr.read())
            for tun, ns, here, peer in ((self.tun_server, self.ns_server, SERVER_ADDR, CLIENT_ADDR),
                                        (self.tun_client, self.ns_client, CLIENT_ADDR, SERVER_ADDR)):
                ip("link", "set", tun, "netns", ns)
                ip("-n", ns, "addr", "add", here, "peer", peer, "dev", tun)
                ip("-n", ns, "link", "set", tun, "up")
            return self
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def stop(self):
        """SIGTERM, as the benchmark's exit trap sends it; the forwarder must end even when idle."""
        if self.proc and self.proc.returncode is None:
            self.proc.terminate()
            try:
                _, self.counts = self.proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.communicate()
                raise AssertionError("the forwarder did not stop on SIGTERM")
        return self.proc.returncode if self.proc else None

    def __exit__(self, *_):
        for s in self.sockets:
            s.close()
        try:
            self.stop()
        finally:
            for ns in (self.ns_server, self.ns_client):
                ip("netns", "del", ns, check=False)

    def udp(self, ns, addr):
        """A UDP socket bound in namespace ns (made there, used from here)."""
        libc = ctypes.CDLL(None, use_errno=True)
        home = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/var/run/netns/{ns}", os.O_RDONLY)
        try:
            if libc.setns(target, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
            self.sockets.append(s)
            s.bind((addr, PORT))
        finally:
            if libc.setns(home, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns back")
            os.close(home)
            os.close(target)
        return s

    def send_through(self, sender, receiver, to, n):
        """Sends n numbered datagrams; returns {number: latency in s} of those that arrived."""
        for i in range(n):
            sender.sendto(struct.pack("!IQ", i, _now_ns()), (to, PORT))
        got = {}
        receiver.settimeout(0.2)
        for _ in range(10000):  # markers until one comes through; order makes the rest certain
            sender.sendto(struct.pack("!IQ", MARKER, _now_ns()), (to, PORT))
            try:
                while True:
                    data = receiver.recv(64)
                    number, sent = struct.unpack("!IQ", data)
                    if number == MARKER:
                        return got
                    if got and number < max(got):
                        raise AssertionError(f"datagram {number} came after {max(got)}")
                    got[number] = (_now_ns() - sent) / 1e9
            except socket.timeout:
                continue
        raise AssertionError("no marker came through")


def _now_ns():
    return time.monotonic_ns()


def can_make_links():
    return os.geteuid() == 0 and shutil.which("ip") and os.path.exists("/dev/net/tun")


@unittest.skipUnless(can_make_links(), "needs root, ip and /dev/net/tun")
class RealLink(unittest.TestCase):
    N = 300

    def test_server_to_client_is_delayed_lossy_and_in_order_client_to_server_is_not(self):
        with Link(["delay", "30ms", "loss", "20%"]) as link:
            at_server = link.udp(link.ns_server, SERVER_ADDR)
            at_client = link.udp(link.ns_client, CLIENT_ADDR)
            down = link.send_through(at_server, at_client, CLIENT_ADDR, self.N)
            self.assertGreater(len(down), self.N * 0.6)
            self.assertLess(len(down), self.N * 0.95)
            self.assertGreaterEqual(min(down.values()), 0.030)
            up = link.send_through(at_client, at_server, SERVER_ADDR, self.N)
            self.assertEqual(len(up), self.N)  # the client's packets are neither lost nor held
            self.assertEqual(link.stop(), 0)
            self.assertRegex(link.counts, r"lost [1-9]")
            # The devices go with the forwarder.
            self.assertNotEqual(ip("-n", link.ns_server, "link", "show", link.tun_server,
                                   check=False).returncode, 0)

    def test_the_same_seed_drops_the_same_packets(self):
        outcomes = []
        for seed in ("7", "7", "8"):
            with Link(["loss", "30%"], seed=seed) as link:
                at_server = link.udp(link.ns_server, SERVER_ADDR)
                at_client = link.udp(link.ns_client, CLIENT_ADDR)
                outcomes.append(sorted(link.send_through(at_server, at_client, CLIENT_ADDR, self.N)))
        self.assertEqual(outcomes[0], outcomes[1])
        self.assertNotEqual(outcomes[0], outcomes[2])


if __name__ == "__main__":
    unittest.main()
