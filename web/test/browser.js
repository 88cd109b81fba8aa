// What the page's test and its bench share: a static server of the page on 127.0.0.1 that
// counts what it is asked for, and headless Chromium started through playwright-core.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves the files of `root` on 127.0.0.1 at a free port. Resolves with its address, the paths
// asked for so far (`hits`) and `close`.
function serve(root) {
  const hits = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    hits.push(name);
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream'});
      response.end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/index.html`,
      hits,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// Starts `chromium` headless. Its background connections (updates, sync, field trials) are
// turned off, since the machine may reach nothing. The sandbox stays on but for root, whom
// Chromium refuses to sandbox.
async function launch(chromiumPath, driverFolder) {
  const {chromium} = require(path.join(driverFolder, 'node_modules', 'playwright-core'));
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The command-line options --NAME VALUE as {NAME: VALUE}.
function options(argv) {
  const found = {};
  for (let i = 0; i < argv.length; i += 2) found[argv[i].replace(/^--/, '')] = argv[i + 1];
  return found;
}

module.exports = {serve, launch, options};
