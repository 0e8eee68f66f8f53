#!/usr/bin/env python3
"""Times a browser canvas's PNG encoding of the benchmarks' images.

The render and export benchmarks compare the PNG writer with the canvas
that a browser-based booth designer would use. This measures that canvas:
headless Chromium draws each image on a canvas, then encodes it with
canvas.toBlob('image/png') several times; the median time from the call to
the blob is printed. The benchmarks do not need Chromium: they carry the
figures this printed.

Run:  VELLUMO_BENCH_SAVE_DIR=/tmp/png-images build/bench/vellumo_bench_render 3
      python3 bench/chromium-png-reference.py /tmp/png-images/*.png
Needs Debian's chromium (apt-get install chromium). Serves the images on
127.0.0.1 only.
"""

import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

RUNS = 7

PAGE = """<!doctype html><meta charset="utf-8"><body><script>
const runs = %d;
async function measure(src) {
  const image = new Image();
  image.src = src;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  canvas.getContext('2d').drawImage(image, 0, 0);
  const encode = () => new Promise(done => {
    const start = performance.now();
    canvas.toBlob(blob => done([performance.now() - start, blob.size]), 'image/png');
  });
  await encode();   // warm-up
  const times = [];
  let size = 0;
  for (let i = 0; i < runs; ++i) {
    const [ms, bytes] = await encode();
    times.push(ms);
    size = bytes;
  }
  return {src, width: canvas.width, height: canvas.height, times, size};
}
(async () => {
  const results = [];
  for (const src of %s)
    results.push(await measure(src));
  await fetch('/results', {method: 'POST', body: JSON.stringify(results)});
})();
</script>"""


def main():
    images = sys.argv[1:]
    if not images:
        print(__doc__)
        return 2
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium is not installed", file=sys.stderr)
        return 1
    names = ["/image/%d.png" % i for i in range(len(images))]
    done = threading.Event()
    results = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/":
                body = (PAGE % (RUNS, json.dumps(names))).encode()
                kind = "text/html"
            elif self.path in names:
                with open(images[names.index(self.path)], "rb") as f:
                    body = f.read()
                kind = "image/png"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            results.extend(json.loads(self.rfile.read(length)))
            self.send_response(204)
            self.end_headers()
            done.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp()
    chromium = subprocess.Popen(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--no-first-run", "--user-data-dir=" + profile,
         "http://127.0.0.1:%d/" % server.server_address[1]],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        finished = done.wait(timeout=600)
    finally:
        chromium.terminate()
        chromium.wait(timeout=30)
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    if not finished:
        print("no results from chromium", file=sys.stderr)
        return 1
    for r in results:
        image = images[names.index(r["src"])]
        print("%-40s %5dx%-5d toBlob median %7.1f ms (min %.1f, max %.1f), %.2f MB" % (
            os.path.basename(image), r["width"], r["height"], statistics.median(r["times"]),
            min(r["times"]), max(r["times"]), r["size"] / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
