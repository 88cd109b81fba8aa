// Runs mendex in the web page, in headless Chromium, on a patch file and its target, RUNS times:
// prints one line of JSON with the seconds the page took to read the files once they were
// given, and, for each run, from the click on "Run mendex" to the patched file offered for
// download. Fails unless the page's file is the one named --expect, byte for byte.
//
//   node web-bench.js --page DIR --chromium PATH --driver DIR --patch FILE --target FILE
//                     --expect FILE --runs RUNS
'use strict';

const fs = require('fs');
const path = require('path');
const {serve, launch, options} = require('../web/test/browser.js');

async function main() {
  const given = options(process.argv.slice(2));
  const server = await serve(path.resolve(given.page));
  const browser = await launch(given.chromium, path.resolve(given.driver));
  try {
    const page = await browser.newPage({acceptDownloads: true});
    page.setDefaultTimeout(120000);
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready=yes]');
    await page.setInputFiles('#apply-files', [path.resolve(given.patch), path.resolve(given.target)]);
    await page.waitForSelector('#apply-state[data-seconds]');
    const read = Number(await page.getAttribute('#apply-state', 'data-seconds'));
    const runs = [];
    for (let i = 0; i < Number(given.runs); ++i) {
      await page.click('#run');
      await page.waitForSelector('#took');
      runs.push(Number(await page.getAttribute('#took', 'data-seconds')));
      if (i === 0) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#results a.result')]);
        if (!fs.readFileSync(await download.path()).equals(fs.readFileSync(given.expect))) {
          throw new Error('the page wrote other bytes than the native mendex');
        }
      }
    }
    console.log(JSON.stringify({read, runs}));
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
