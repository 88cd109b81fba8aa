// Writes a .wasm file as a script that hands its bytes, in base64, to the page that loads it:
// the page reads them from there where it is opened from disk and may read no file beside it.
//
//   node wasm-as-script.js IN.wasm OUT.js
'use strict';
const fs = require('fs');
const [input, output] = process.argv.slice(2);
const base64 = fs.readFileSync(input).toString('base64');
fs.writeFileSync(output, `self.mendexWasmBase64 = '${base64}';\n`);
