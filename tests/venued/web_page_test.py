#!/usr/bin/env python3
"""The front desk's page in a real browser, against the venue service on a simulated processor.

usage: web_page_test.py KTV_VENUED KTVSIM KTVCTL OUT_DIR

ktvsim runs on a pseudo-terminal behind ser2net (ktvsim's own --listen when ser2net is missing);
ktv-venued serves a venue of that room, a room on the built-in simulator and a room whose server
does not answer. Two headless Chromium pages open the desk; a volume raised and an output muted in
one appear in the other, and the processor holds the new volume when read back after the service
let go of the line. Screenshots (desktop and tablet size, both languages) go to OUT_DIR.
Exits 77 (skipped) when Chromium, its WebDriver or python3-selenium is missing.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("web_page_test: skipped: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    # Debian's python3-selenium belongs to the system's Python; another python3 may come first.
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
        os.execv(system, [system] + sys.argv)
    skip("python3-selenium is not installed")

ROOM = "包厢 1"
MIC = "mic/volume_db"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def read_line(process, seconds):
    """One line of a child's stdout within the time, or None."""
    import select
    end = time.monotonic() + seconds
    line = b""
    while time.monotonic() < end:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            c = os.read(process.stdout.fileno(), 1)
            if not c:
                return None
            if c == b"\n":
                return line.decode()
            line += c
    return None


class Processes:
    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.started.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(5)

    def stop_all(self):
        for p in reversed(self.started):
            self.stop(p)


def browser(lang, size):
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--disable-extensions", "--no-first-run"):
        options.add_argument(a)
    options.add_experimental_option("prefs", {"intl.accept_languages": lang})
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium:
        options.binary_location = chromium
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_window_size(*size)
    return driver


def card(driver, room):
    for c in driver.find_elements(By.CSS_SELECTOR, "section.room"):
        if c.get_attribute("data-room") == room:
            return c
    return None


def shown(driver, room, path):
    """The text a room's fader shows for a value, or None while the room is not on the page."""
    c = card(driver, room)
    if c is None:
        return None
    return c.find_element(By.CSS_SELECTOR, '.fader[data-path="%s"] .value' % path).text


def until(driver, what, seconds=30):
    return WebDriverWait(driver, seconds, poll_frequency=0.1).until(lambda d: what(d))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    venued, ktvsim, ktvctl, out_dir = sys.argv[1:]
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        skip("chromium is not installed")
    if not shutil.which("chromedriver"):
        skip("chromedriver (chromium-driver) is not installed")
    os.makedirs(out_dir, exist_ok=True)
    procs = Processes()
    drivers = []
    work = tempfile.mkdtemp(prefix="ktv-web-")
    try:
        # The processor behind a serial device server.
        sim = procs.start([ktvsim] + ([] if shutil.which("ser2net") else ["--listen", "127.0.0.1:0"]))
        device = read_line(sim, 10)
        assert device and device.startswith("/dev/"), "ktvsim printed no device: %r" % device
        if shutil.which("ser2net"):
            raw = free_port()
            config = os.path.join(work, "ser2net.yaml")
            with open(config, "w") as f:
                f.write("%%YAML 1.1\n---\nconnection: &raw\n  accepter: tcp(nodelay),127.0.0.1,%d\n"
                        "  connector: serialdev,%s,57600n81,local\n  options:\n    chardelay: false\n" % (raw, device))
            procs.start(["ser2net", "-n", "-d", "-c", config, "-P", os.path.join(work, "ser2net.pid")])
            assert wait_port(raw), "ser2net does not listen"
            time.sleep(0.2)  # ser2net closes the device again after the probe
            line = "tcp://127.0.0.1:%d" % raw
        else:
            line = read_line(sim, 10)
            assert line and line.startswith("tcp://"), "ktvsim --listen printed no address"

        venue = os.path.join(work, "venue.json")
        with open(venue, "w", encoding="utf-8") as f:
            json.dump({"format": "ktv-venue", "version": 1, "name": "Test KTV", "rooms": [
                {"name": ROOM, "area": "2F", "port": line, "id": 1},
                {"name": "Room 2", "area": "2F", "port": "sim", "id": 1},
                {"name": "Room 3", "area": "3F", "port": "tcp://127.0.0.1:%d" % free_port(), "id": 1},
            ]}, f, ensure_ascii=False)
        daemon = procs.start([venued, venue, "--control", "127.0.0.1:0", "--http", "127.0.0.1:0"],
                             stderr=open(os.path.join(out_dir, "ktv-venued.err"), "w"))
        url = None
        for _ in range(20):
            printed = read_line(daemon, 20)
            if printed is None:
                break
            if printed.startswith("http "):
                url = printed.split(" ", 1)[1]
                break
        assert url, "ktv-venued printed no http address"

        try:
            desk = browser("en-US,en", (1280, 900))
            drivers.append(desk)
            other = browser("zh-CN,zh", (820, 1180))  # a tablet held upright
            drivers.append(other)
        except WebDriverException as e:
            skip("Chromium cannot start here: %s" % str(e).splitlines()[0])
        for d in (desk, other):
            d.get(url + "/")
        # Both show the room's volume once the service read it.
        for d in (desk, other):
            until(d, lambda d: (shown(d, ROOM, MIC) or "—").endswith("dB"), 60)
        # The room whose server does not answer reads as offline, its values unknown.
        until(desk, lambda d: "offline" in card(d, "Room 3").get_attribute("class"), 60)
        assert shown(desk, "Room 3", MIC) == "—", shown(desk, "Room 3", MIC)
        assert other.find_element(By.ID, "link").text == "已连接", "the tablet follows the browser's language"

        before = int(shown(desk, ROOM, MIC).split()[0])
        fader = card(desk, ROOM).find_element(By.CSS_SELECTOR, '.fader[data-path="%s"]' % MIC)
        up = before < int(float(fader.find_element(By.TAG_NAME, "input").get_attribute("max")))
        fader.find_element(By.CSS_SELECTOR, ".up" if up else ".down").click()
        after = before + (1 if up else -1)
        # The other page sees the change, and so does the one that made it.
        for d in (other, desk):
            try:
                until(d, lambda d: shown(d, ROOM, MIC) == "%d dB" % after)
            except TimeoutException:
                raise AssertionError("the page shows %r, not %d dB" % (shown(d, ROOM, MIC), after))

        # A slider pulled to its low end on the desk: the tablet shows where it landed.
        music = card(desk, "Room 2").find_element(By.CSS_SELECTOR, '.fader[data-path="music/volume_db"] input')
        low = int(float(music.get_attribute("min")))
        ActionChains(desk).move_to_element_with_offset(music, -music.size["width"] // 2 + 2, 0).click().perform()
        until(desk, lambda d: int(shown(d, "Room 2", "music/volume_db").split()[0]) <= low + 5)
        landed = shown(desk, "Room 2", "music/volume_db")
        until(other, lambda d: shown(d, "Room 2", "music/volume_db") == landed)

        # An output muted in the tablet's page shows muted on the desk.
        mute = card(other, ROOM).find_element(By.CSS_SELECTOR, '.mute[data-path="outputs/0/on"]')
        was = "muted" in mute.get_attribute("class")
        mute.click()
        until(desk, lambda d: ("muted" in card(d, ROOM).find_element(
            By.CSS_SELECTOR, '.mute[data-path="outputs/0/on"]').get_attribute("class")) != was)

        desk.save_screenshot(os.path.join(out_dir, "desk-en.png"))
        other.save_screenshot(os.path.join(out_dir, "tablet-zh.png"))
        # The language switch, as a person uses it.
        desk.find_element(By.ID, "lang").click()
        until(desk, lambda d: d.find_element(By.ID, "link").text == "已连接")
        other.find_element(By.ID, "lang").click()
        until(other, lambda d: d.find_element(By.ID, "link").text == "Live")
        desk.save_screenshot(os.path.join(out_dir, "desk-zh.png"))
        other.save_screenshot(os.path.join(out_dir, "tablet-en.png"))

        # The processor holds the new volume: read back once the service let go of the line.
        procs.stop(daemon)
        live = os.path.join(work, "live.DataFile")
        for attempt in range(10):
            r = subprocess.run([ktvctl, "read", "--port", line, "--id", "1", "--out", live],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            if r.returncode == 0:
                break
            time.sleep(0.5)
        assert r.returncode == 0, "ktvctl read: " + r.stderr.decode(errors="replace")
        exported = json.loads(subprocess.run([ktvctl, "export", live], stdout=subprocess.PIPE,
                                             check=True, timeout=60).stdout)
        assert exported["mic"]["volume_db"] == after, "the processor holds %r" % exported["mic"]["volume_db"]
        print("web_page_test: ok; screenshots in " + out_dir)
    finally:
        for d in drivers:
            try:
                d.quit()
            except Exception:
                pass
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
