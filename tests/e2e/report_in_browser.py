#!/usr/bin/python3
"""Runs a batch of mixed pictures with --html and opens the migration report in
headless Chromium: every thumbnail loads, the counts are the report CSV's, the
filter hides rows, and names show as written. Saves a screenshot of the first
page into ARTEFACTS.

Usage: report_in_browser.py TAVRUNE_BATCH ARTEFACTS
"""
import csv
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

MARKUP_NAME = "<b>O'Neil & S\u00f6hne"
OTHER_NAME = "M\u00fcller^Zo\u00eb"


def photo(width=320, height=240):
    y, x = numpy.mgrid[0:height, 0:width]
    disc = ((x - width / 2) ** 2 + (y - height / 2) ** 2) < (height / 2.2) ** 2
    red = numpy.where(disc, 200, 20)
    return numpy.dstack([red, (x * 255 // width), (y * 255 // height)]).astype(numpy.uint8)


def psd(path, rgb):
    """A flat 8-bit RGB document, raw image data, by the published layout."""
    height, width, _ = rgb.shape
    header = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, height, width, 8, 3)
    sections = struct.pack(">I", 0) * 3 + struct.pack(">H", 0)
    planes = b"".join(rgb[:, :, channel].tobytes() for channel in range(3))
    path.write_bytes(header + sections + planes)


def sources(folder):
    rgb = photo()
    image = Image.fromarray(rgb)
    image.save(folder / "fundus.png")
    image.save(folder / "fundus.bmp")
    image.save(folder / "fundus.tif", compression="tiff_lzw")
    image.save(folder / "fundus.tga")
    image.save(folder / "fundus.pcx")
    image.save(folder / "fundus.jpg", quality=92)
    Image.fromarray(rgb[:, ::-1]).save(folder / "mirrored.jpg", quality=92)
    psd(folder / "fundus.psd", rgb)
    (folder / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\nbroken")
    (folder / "cut.jpg").write_bytes((folder / "fundus.jpg").read_bytes()[:40])
    (folder / "notes.txt").write_text("not a picture")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "1",
                    "-c:v", "mpeg2video", str(folder / "clip.mpg")], check=True)
    rows = []
    for index, name in enumerate(["fundus.png", "fundus.bmp", "fundus.tif", "fundus.tga", "fundus.pcx",
                                  "fundus.jpg", "mirrored.jpg", "fundus.psd", "clip.mpg", "broken.png",
                                  "cut.jpg", "notes.txt"]):
        patient = (MARKUP_NAME, "P-1") if index % 2 == 0 else (OTHER_NAME, "P-2")
        rows.append([str(folder / name), str(folder.parent / "out") + "/", patient[1], patient[0],
                     "R" if index % 3 else "L"])
    return rows


def report_counts(report):
    last = {}
    with open(report, newline="", encoding="utf-8") as text:
        for row in csv.DictReader(text):
            last[row["row"]] = row["status"]
    counts = {}
    for status in last.values():
        counts[status] = counts.get(status, 0) + 1
    return counts, len(last)


def browser():
    options = Options()
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1400,1000"):
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    batch, artefacts = Path(sys.argv[1]), Path(sys.argv[2])
    artefacts.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as temporary:
        root = Path(temporary)
        (root / "sources").mkdir()
        manifest = root / "manifest.csv"
        with open(manifest, "w", newline="", encoding="utf-8") as text:
            writer = csv.writer(text)
            writer.writerow(["source", "output", "Patient.PatientID", "Patient.PatientName", "Image.Laterality"])
            writer.writerows(sources(root / "sources"))
        run = subprocess.run([str(batch), str(manifest), "--jobs", "2", "--html", str(root / "html")],
                             capture_output=True, text=True)
        check(run.returncode == 1, "the batch holds failing rows, so exit 1: %d\n%s" % (run.returncode, run.stderr))
        counts, total = report_counts(root / "manifest.report.csv")
        check(counts.get("converted", 0) == 9, "nine pictures and clips convert: %s\n%s" % (counts, run.stderr))

        driver = browser()
        try:
            driver.get((root / "html" / "index.html").as_uri())
            for status, count in counts.items():
                shown = driver.find_element(By.ID, "count-" + status).text
                check(shown == str(count), "count of %s: page %s, report %d" % (status, shown, count))
            check(driver.find_element(By.ID, "count-rows").text == str(total), "rows in all")

            driver.get((root / "html" / "page-0001.html").as_uri())
            driver.save_screenshot(str(artefacts / "migration_report.png"))
            articles = driver.find_elements(By.CSS_SELECTOR, "article.row")
            check(len(articles) == total, "every row on the page: %d of %d" % (len(articles), total))
            images = driver.find_elements(By.TAG_NAME, "img")
            check(len(images) == 8, "a thumbnail for each converted picture: %d" % len(images))
            for image in images:
                driver.execute_script("arguments[0].scrollIntoView()", image)
            driver.execute_script("window.scrollTo(0, 0)")
            for image in images:
                width = driver.execute_script(
                    "var i = arguments[0]; return i.complete ? i.naturalWidth : -1", image)
                check(width and width > 0, "thumbnail %s loads: %s" % (image.get_attribute("src"), width))
            page = driver.find_element(By.TAG_NAME, "main").text
            check(MARKUP_NAME in page, "the markup-like name shows as written")
            check(OTHER_NAME in page, "the accented name shows as written")
            check("Video 64 x 48" in page, "the clip has its tile")
            check(driver.find_elements(By.TAG_NAME, "b") == [], "no name became markup")

            Select(driver.find_element(By.ID, "status")).select_by_visible_text("failed")
            visible = [article for article in articles if article.is_displayed()]
            failed = counts.get("failed", 0)
            check(len(visible) == failed and failed > 0, "the status filter leaves %d failed rows: %d" %
                  (failed, len(visible)))
            check(all(article.get_attribute("data-status") == "failed" for article in visible), "only failed rows")
            Select(driver.find_element(By.ID, "status")).select_by_visible_text("all")
            driver.find_element(By.ID, "text").send_keys("mirrored")
            visible = [article for article in articles if article.is_displayed()]
            check(len(visible) == 1 and "mirrored.jpg" in visible[0].text, "the text filter finds one row")
        finally:
            driver.quit()

        # Made again from the report alone, the pages use the thumbnails already made.
        thumbnails = {path: path.stat().st_mtime_ns for path in (root / "html" / "thumbs").iterdir()}
        check(len(thumbnails) == 8, "eight thumbnails: %d" % len(thumbnails))
        again = subprocess.run([str(batch), str(manifest), "--html", str(root / "html"), "--html-only"],
                               capture_output=True, text=True)
        check(again.returncode == 0, "pages from the report alone: %s" % again.stderr)
        check({path: path.stat().st_mtime_ns for path in (root / "html" / "thumbs").iterdir()} == thumbnails,
              "no thumbnail made twice")
        check((root / "html" / "page-0001.html").read_text(encoding="utf-8").count("<img ") == 8,
              "the pages show them")
    print("migration report checked: %d rows, %s" % (total, counts))


if __name__ == "__main__":
    main()
