// Writes the text of the page's two workers as a script that hands them, as strings, to the
// page that loads it: the programs' worker (Emscripten's loader of the programs, then the
// page's worker script) and the checksum worker. The page starts each worker from its text,
// which works as well where it is opened from disk, where a browser starts no worker from a
// file.
//
//   node worker-as-script.js LOADER.js WORKER.js CHECKSUMS.js OUT.js
'use strict';
const fs = require('fs');
const [loader, worker, checksums, output] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, 'utf8');
const sources = {programs: `${read(loader)}\n${read(worker)}`, checksums: read(checksums)};
fs.writeFileSync(output, `self.mendexWorkerSources = ${JSON.stringify(sources)};\n`);
