// Runs mendex in the web page, in headless Chromium, on a patch file and its target, RUNS times:
// prints one line of JSON with the seconds the page took to read the files once they were
// given; for each run, from the click on "Run mendex" to the patched file offered for
// download; the longest task of the page's own while it read and ran (none over 50 ms shows as
// 0); and the renderer's peak memory beyond what it held once the page was loaded, in bytes.
// Fails unless the page's file is the one named --expect, byte for byte.
//
//   node web-bench.js --page DIR --chromium PATH --driver DIR --patch FILE --target FILE
//                     --expect FILE --runs RUNS [--preview yes]
//
// With --preview, the seconds are the preview's, from the click to its report shown.
'use strict';

const fs = require('fs');
const path = require('path');
const {serve, launch, options} = require('../web/test/browser.js');

// The renderers Chromium started for this bench: processes below this one whose command line
// says --type=renderer. Their peak resident memory, VmHWM, is read from /proc.
function renderers() {
  const parents = new Map();
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) found.push(pid);
    } catch (error) {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at && at !== '1'; at = parents.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  return found.filter(ours);
}
function peakMemory(kind) {
  return Math.max(0, ...renderers().map((pid) => {
    const found = new RegExp(`^${kind}:\\s+(\\d+) kB`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return found ? Number(found[1]) * 1024 : 0;
  }));
}

async function main() {
  const given = options(process.argv.slice(2));
  const server = await serve(path.resolve(given.page));
  const browser = await launch(given.chromium, path.resolve(given.driver));
  try {
    const page = await browser.newPage({acceptDownloads: true});
    page.setDefaultTimeout(300000);
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready=yes]');
    const loaded = peakMemory('VmRSS');
    await page.evaluate(() => {
      window.longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
      }).observe({type: 'longtask'});
    });
    await page.setInputFiles('#apply-files', [path.resolve(given.patch), path.resolve(given.target)]);
    await page.waitForSelector('#apply-state[data-seconds]');
    const read = Number(await page.getAttribute('#apply-state', 'data-seconds'));
    const runs = [];
    if (given.preview) {  // the preview's time instead, from the click to the report shown
      for (let i = 0; i < Number(given.runs); ++i) {
        const started = await page.evaluate(() => performance.now());
        await page.click('#preview');
        await page.waitForSelector('body[data-busy=no]');
        runs.push((await page.evaluate(() => performance.now()) - started) / 1000);
      }
      const longest = Math.round(await page.evaluate(() => window.longest));
      console.log(JSON.stringify({read, runs, longest, memory: peakMemory('VmHWM') - loaded,
                                  outcome: await page.textContent('#outcome')}));
      return;
    }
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
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    const longest = Math.round(await page.evaluate(() => window.longest));
    console.log(JSON.stringify({read, runs, longest, memory: peakMemory('VmHWM') - loaded}));
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
