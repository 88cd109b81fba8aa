// Writes the worker's whole text (Emscripten's loader of the programs, then the page's worker
// script) as a script that hands it, as a string, to the page that loads it: the page starts
// its worker from that text, which works as well where it is opened from disk, where a
// browser starts no worker from a file.
//
//   node worker-as-script.js LOADER.js WORKER.js OUT.js
'use strict';
const fs = require('fs');
const [loader, worker, output] = process.argv.slice(2);
const text = `${fs.readFileSync(loader, 'utf8')}\n${fs.readFileSync(worker, 'utf8')}`;
fs.writeFileSync(output, `self.mendexWorkerSource = ${JSON.stringify(text)};\n`);
