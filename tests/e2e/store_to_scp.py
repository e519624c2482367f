#!/usr/bin/python3
"""Sends DICOM files over C-STORE to a dcmtk storescp that this script starts
on a free loopback port, and checks what the receiver kept.

Usage: store_to_scp.py RECEIVE_FOLDER DICOM...
storescp accepts the storage SOP classes it knows (no promiscuous mode) in
every transfer syntax it supports; storescu proposes each file's own JPEG
transfer syntax. Prints one JSON object per file: storescu's exit status, its
output, and whether a received file holds the same SOP class and instance.
Exits 0 when every file was stored and received unchanged in those.
"""
import json
import os
import socket
import subprocess
import sys
import time

import pydicom

# storescu's option that proposes each transfer syntax these tests write.
PROPOSE = {
    "1.2.840.10008.1.2.4.50": "-xy",
    "1.2.840.10008.1.2.4.51": "-xx",
    "1.2.840.10008.1.2.4.70": "-xs",
}
LOOPBACK = "127.0.0.1"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def wait_listening(port, receiver, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if receiver.poll() is not None:
            return False
        try:
            with socket.create_connection((LOOPBACK, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def received_files(folder):
    found = {}
    for name in os.listdir(folder):
        dataset = pydicom.dcmread(os.path.join(folder, name), stop_before_pixels=True)
        found[str(dataset.SOPInstanceUID)] = str(dataset.SOPClassUID)
    return found


def main():
    folder, files = sys.argv[1], sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    port = free_port()
    receiver = subprocess.Popen(["storescp", "+xa", "-aet", "TAVRUNE_TEST", "-od", folder, str(port)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    reports = []
    try:
        if not wait_listening(port, receiver):
            print(json.dumps({"error": "storescp did not listen on port %d" % port}))
            return 1
        for path in files:
            dataset = pydicom.dcmread(path, stop_before_pixels=True)
            syntax = str(dataset.file_meta.TransferSyntaxUID)
            command = ["storescu", "-aec", "TAVRUNE_TEST", PROPOSE.get(syntax, "-xy"), LOOPBACK, str(port), path]
            sent = subprocess.run(command, capture_output=True, text=True, timeout=60)
            reports.append({"file": path, "status": sent.returncode, "output": sent.stdout + sent.stderr,
                            "sop_class": str(dataset.SOPClassUID), "sop_instance": str(dataset.SOPInstanceUID)})
    finally:
        receiver.terminate()
        try:
            receiver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            receiver.kill()
            receiver.wait()
    found = received_files(folder)
    ok = True
    for report in reports:
        report["received"] = found.get(report["sop_instance"]) == report["sop_class"]
        ok = ok and report["status"] == 0 and report["received"]
        print(json.dumps(report))
    return 0 if ok and len(reports) == len(files) else 1


if __name__ == "__main__":
    sys.exit(main())
