// The web page in headless Chromium, held against the native programs of the same build: the
// bundled example applied through the page (its transcript and the downloaded file to the
// byte), a second run that finds it already present, a refusal with its cause and no file
// offered, files named as browsers name them, the files of a folder changed in place (a folder
// of the origin-private file system, which has the folder picker's interface), the preview
// with its links into the patch text, a patch file made as mendex-make makes it, several
// patch files checked at once and the patch file that undoes another (made, refused, and
// applied), the checksums against Node's, what a user gives besides, long text and long work
// (with a long-task observer, the progress bar and Stop), axe-core's rules in each state, the
// narrow screen and the page opened from disk; no request leaves the page once it is loaded, and it
// stores nothing. Writes a screenshot of the page, page.png, to the scratch folder.
//
//   node page_test.js --page DIR --chromium PATH --driver DIR --mendex PATH
//                     --mendex-make PATH --bench-inputs PATH --source DIR --scratch DIR
'use strict';

const {spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {serve, launch, options} = require('./browser.js');

const given = Object.fromEntries(Object.entries(options(process.argv.slice(2)))
                                       .map(([name, value]) => [name, name === 'chromium' ? value : path.resolve(value)]));
const {scratch} = given;
const example = path.join(given.source, 'example');
const failures = [];

function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) {
    failures.push(what);
    if (detail) console.log(detail);
  }
}
function sameBytes(actual, expected, what) {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  check(a.equals(b), what, `  got ${a.length} bytes:\n${a.toString('latin1')}\n  expected ${b.length} bytes:\n${b.toString('latin1')}`);
}

// A scratch folder of `files` (name -> bytes), made anew.
function folderOf(name, files) {
  const folder = path.join(scratch, name);
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
  for (const [file, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, file)), {recursive: true});
    fs.writeFileSync(path.join(folder, file), bytes);
  }
  return folder;
}
// A native program run in `folder`, standard output and standard error on one pipe, as a
// terminal shows them.
function native(program, args, folder, input = '') {
  const run = spawnSync('sh', ['-c', '"$0" "$@" 2>&1', program, ...args], {cwd: folder, input, maxBuffer: 1 << 30});
  if (run.status === null || run.status > 2) throw new Error(`${program} ${args.join(' ')}: ${run.stdout}`);
  return {transcript: run.stdout, status: run.status};
}
const read = (folder, name) => fs.readFileSync(path.join(folder, name));

// The characters of code page 437 as the native programs show them on a terminal: the table
// of platform/code_page.cc, which the page's own must agree with.
const kCp437 = (() => {
  const source = fs.readFileSync(path.join(given.source, 'platform', 'code_page.cc'), 'utf8');
  const table = source.slice(source.indexOf('kCp437 = {'), source.indexOf('};', source.indexOf('kCp437 = {')));
  const escapes = {'\\a': '\x07', '\\t': '\t', '\\n': '\n', '\\r': '\r', '\\"': '"', '\\\\': '\\', '\\u00a0': '\xa0'};
  const glyphs = [...table.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => escapes[m[1]] ?? m[1]);
  if (glyphs.length !== 256) throw new Error(`code_page.cc: ${glyphs.length} characters, not 256`);
  return glyphs;
})();
const shown = (bytes) => [...bytes].map((byte) => kCp437[byte]).join('');
// Text of lines without tabs or carriage returns as the 80-column console shows it: each line
// goes on in the next row past its 80th character.
const in80Columns = (bytes) => shown(bytes).split('\n').map((line) => line.match(/.{1,80}/g)?.join('\n') ?? '').join('\n');

const exe = read(example, 'KLINK.EXE');
const pat = read(example, 'LINKFIX.PAT');
const wrongBuild = Buffer.from(exe);
wrongBuild.fill(0, 2318, 2321);  // the second block's old bytes are not there

// --- The page's side ---

async function waitIdle(page) {
  await page.waitForFunction(() => document.getElementById('typed') || document.body.dataset.busy === 'no');
}
// Clicks `button` and answers every question with `answer`, typed (with Enter) or with the
// page's button of that letter. Returns the text the console showed at the first question.
async function runAnswering(page, button, answer, how = 'typed') {
  await page.evaluate(() => { document.body.dataset.busy = 'yes'; });
  await page.click(button);
  let asked = null;
  for (;;) {
    await waitIdle(page);
    if (!await page.$('#typed')) return asked;
    asked ??= await page.textContent('#console');
    if (how === 'typed') {
      await page.focus('#typed');
      await page.keyboard.type(answer);
      await page.keyboard.press('Enter');
    } else {
      await page.click(answer === 'Y' ? '#answer-yes' : '#answer-no');
    }
    await page.waitForFunction(() => !document.getElementById('typed') || document.getElementById('typed').value === '');
  }
}
async function download(page, selector) {
  const [got] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return fs.readFileSync(await got.path());
}
async function giveFiles(page, paths) {
  await page.click('#apply-clear');
  await page.setInputFiles('#apply-files', paths);
  await page.waitForFunction(() => /read in/.test(document.getElementById('apply-state').textContent) &&
                                   document.getElementById('name-notes').dataset.noted === 'yes');
}
async function setOption(page, id, on) {
  if (await page.isChecked(id) !== on) await page.click(id);
}
const consoleText = (page) => page.textContent('#console');
const resultsText = (page) => page.textContent('#results');

// Makes a folder of the origin-private file system holding `files` and opens it in the page
// as the folder the user picked.
async function openPrivateFolder(page, name, files) {
  await page.evaluate(async ({name, files}) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry(name, {recursive: true}).catch(() => {});
    const folder = await root.getDirectoryHandle(name, {create: true});
    for (const [file, base64] of Object.entries(files)) {
      const writer = await (await folder.getFileHandle(file, {create: true})).createWritable();
      await writer.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
      await writer.close();
    }
    await window.mendexPage.useFolder(folder);
  }, {name, files: Object.fromEntries(Object.entries(files).map(([f, b]) => [f, b.toString('base64')]))});
}
async function privateFolder(page, name) {
  const files = await page.evaluate(async (name) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(name);
    const found = {};
    for await (const [file, handle] of folder.entries()) {
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = '';
      for (let at = 0; at < bytes.length; at += 8192) text += String.fromCharCode(...bytes.subarray(at, at + 8192));
      found[file] = btoa(text);
    }
    return found;
  }, name);
  return Object.fromEntries(Object.entries(files).map(([f, b]) => [f, Buffer.from(b, 'base64')]));
}

// --- The scenarios ---

async function applyTheExample(page) {
  const folder = folderOf('native-first', {'KLINK.EXE': exe, 'LINKFIX.PAT': pat});
  const first = native(given.mendex, ['--all-or-nothing', '--', 'LINKFIX.PAT'], folder, 'Y\n');
  const patched = read(folder, 'KLINK.EXE');
  const second = native(given.mendex, ['--all-or-nothing', '--', 'LINKFIX.PAT'], folder, 'Y\n');

  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
  const asked = await runAnswering(page, '#run', 'Y');
  const question = first.transcript.toString('latin1');
  check(asked === question.slice(0, question.indexOf('(Y/N)? ') + 7),
        'the console asks the question where the native program asks it', asked);
  check(await consoleText(page) === question, 'the console shows the native transcript', await consoleText(page));
  sameBytes(await download(page, '#transcript'), first.transcript, 'the transcript is the native one, byte for byte');
  sameBytes(await download(page, '#results a.result'), patched, 'the downloaded KLINK.EXE is the native result');
  sameBytes(read(example, 'KLINK.EXE'), exe, 'the file given is left as it was');
  await checksumsAsNode(page, {'LINKFIX.PAT given': pat, 'KLINK.EXE given': exe,
                               'KLINK.EXE written, to download': patched}, 'the example applied');
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], {origin: new URL(serverUrl).origin});
  await page.click('#checksum-list .sums[data-what="written, to download"] button.copy');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  const sums = nodeSums(patched);
  check(copied === `KLINK.EXE\nCRC32   ${sums.crc32}\nMD5     ${sums.md5}\nSHA-1   ${sums.sha1}\nSHA-256 ${sums.sha256}`,
        'Copy puts the checksums of the file written on the clipboard', copied);

  // The patched file given again, answered with the page's button.
  const again = folderOf('page-second', {'KLINK.EXE': patched});
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(again, 'KLINK.EXE')]);
  await runAnswering(page, '#run', 'Y', 'button');
  sameBytes(await download(page, '#transcript'), second.transcript, 'a second run says "already present", as the native one');
  check(/already present/.test(await consoleText(page)) && /No file changed/.test(await resultsText(page)),
        'the second run changes nothing');
  return patched;
}

// Text from the patch file in the glyphs of code page 437 (control bytes, ESC among them, as
// glyphs too), a line of exactly 80 characters and one the program wraps at 80.
async function showTheGlyphsIn80Columns(page) {
  const glyphs = Buffer.concat([
    Buffer.from("'Glyphs: "), Buffer.from([1, 2, 3, 32, 0xc9, 0xcd, 0xbb, 32, 0xb0, 0xb1, 0xb2, 32, 0x82, 0xe0, 0x7f]),
    Buffer.from(' \x1b[31m not red\r\n'), Buffer.from(`'The line of eighty: ${'x'.repeat(60)}\r\n`),
    Buffer.from(`'${'a hundred, '.repeat(10).slice(0, 100)}\r\nV1.1\r\nC3.00A\r\nEND\r\n`)]);
  const folder = folderOf('native-glyphs', {'GLYPHS.PAT': glyphs});
  const nativeRun = native(given.mendex, ['--all-or-nothing', '--', 'GLYPHS.PAT'], folder, 'Y\n');
  await giveFiles(page, [path.join(folder, 'GLYPHS.PAT')]);
  await runAnswering(page, '#run', 'Y');
  sameBytes(await download(page, '#transcript'), nativeRun.transcript, 'text in code page 437: the native transcript');
  const text = await consoleText(page);
  check(text === shown(nativeRun.transcript), 'the console shows each byte as code page 437 showed it', text);
  check(text.split('\n').every((line) => line.length <= 80) && /x{60}\na hundred/.test(text),
        'the console is 80 columns wide, and a line of 80 ends there');
}

// A file of another build at the second block: the run is refused there, its cause told as
// natively; for downloads the page runs all or nothing, so no file half patched (the first
// block in it, the second not) is offered, and the page says so beside the transcript.
async function refuseAWrongBuild(page) {
  const folder = folderOf('native-refusal', {'KLINK.EXE': wrongBuild, 'LINKFIX.PAT': pat});
  const refused = native(given.mendex, ['--verbose', '--all-or-nothing', '--', 'LINKFIX.PAT'], folder, 'Y\n');
  const gave = folderOf('page-refusal', {'KLINK.EXE': wrongBuild});
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(gave, 'KLINK.EXE')]);
  await setOption(page, '#opt-verbose', true);
  await runAnswering(page, '#run', 'Y');
  await setOption(page, '#opt-verbose', false);
  sameBytes(await download(page, '#transcript'), refused.transcript,
            'a refusal shows its cause, standard error between standard output, as natively');
  const errors = await page.$$eval('#console .err', (spans) => spans.map((s) => s.textContent).join(''));
  check(/refused: the old bytes differ/.test(errors) && /not the\s+same one/.test(await consoleText(page)),
        'the cause is in the console, standard error marked as such');
  check(refused.status === 1 && /exit status 1/.test(await resultsText(page)), 'the page tells the exit status');
  check(await page.$$eval('#results a.result', (links) => links.length) === 0,
        'a refused run offers no file: none half patched', await resultsText(page));
  const outcome = await page.textContent('#outcome');
  check(/No file is offered/.test(outcome) && /as they were/.test(outcome) && /run it again/.test(outcome),
        'the page says beside the transcript what became of the files and what to do', outcome);
}

// A second download of KLINK.EXE, which a browser names "KLINK (1).EXE", and a KLINK.EXE of 0
// bytes, a download cut short: the preview does not call either complete, the run's words of a
// DOS machine ("default directory", "restart this program") are put in the page's words beside
// the transcript, and the renamed file, once the user takes it as KLINK.EXE, is patched and
// offered under that name.
async function namesAsBrowsersGiveThem(page, patched) {
  for (const [name, bytes, note] of [['KLINK (1).EXE', exe, /second download of KLINK\.EXE/],
                                     ['KLINK(2).EXE', exe, /second download of KLINK\.EXE/],
                                     ['KLINK.EXE', Buffer.alloc(0), /KLINK\.EXE is empty \(0 bytes\)/]]) {
    const folder = folderOf('page-names', {[name]: bytes});
    await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(folder, name)]);
    check(note.test(await page.textContent('#name-notes')), `${name} (${bytes.length} bytes): the page says what it is`,
          await page.textContent('#name-notes'));
    await runAnswering(page, '#preview', 'Y');
    const outcome = await page.textContent('#outcome');
    check(!/: complete/.test(await resultsText(page)) && /none of the files it patches \(KLINK\.EXE\)/.test(outcome),
          `${name}: the preview says the run would find no file to patch`, outcome);
    await runAnswering(page, '#run', 'Y');
    const words = await page.textContent('#console-words');
    check(/default directory/.test(await consoleText(page)) && /the files you gave/.test(words) &&
          /no program to restart/.test(words) && /KLINK\.EXE/.test(words),
          `${name}: beside the unchanged transcript, the page's words for "default directory"`, words);
  }
  const folder = folderOf('page-names', {'KLINK (1).EXE': exe});
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(folder, 'KLINK (1).EXE')]);
  await page.click('#name-notes button.use-as');
  await page.waitForFunction(() => /KLINK\.EXE \(given as KLINK \(1\)\.EXE\)/.test(document.getElementById('apply-list').textContent));
  await runAnswering(page, '#run', 'Y');
  const [got] = await Promise.all([page.waitForEvent('download'), page.click('#results a.result')]);
  check(got.suggestedFilename() === 'KLINK.EXE', 'the renamed file, taken as KLINK.EXE, is offered as KLINK.EXE',
        got.suggestedFilename());
  sameBytes(fs.readFileSync(await got.path()), patched, 'and patched as natively');
}

async function changeAFolderInPlace(page, patched) {
  const fresh = {'KLINK.EXE': exe, 'LINKFIX.PAT': pat};
  const nativeFolder = folderOf('native-folder', fresh);
  const first = native(given.mendex, ['--all-or-nothing', '--', 'LINKFIX.PAT'], nativeFolder, 'Y\n');
  const second = native(given.mendex, ['--all-or-nothing', '--', 'LINKFIX.PAT'], nativeFolder, 'Y\n');

  await page.click('#apply-clear');
  await openPrivateFolder(page, 'in-place', fresh);
  await runAnswering(page, '#run', 'Y');
  sameBytes(await download(page, '#transcript'), first.transcript, 'in a folder: the native transcript');
  let files = await privateFolder(page, 'in-place');
  sameBytes(files['KLINK.EXE'], patched, 'in a folder: KLINK.EXE is changed in place to the native result');
  check(Object.keys(files).sort().join() === 'KLINK.EXE,LINKFIX.PAT', 'in a folder: no other file is left there');
  check(/KLINK\.EXE: changed in place/.test(await resultsText(page)), 'the page tells what it changed');
  await runAnswering(page, '#run', 'Y');
  sameBytes(await download(page, '#transcript'), second.transcript, 'in a folder: a second run finds it already present');
  files = await privateFolder(page, 'in-place');
  sameBytes(files['KLINK.EXE'], patched, 'in a folder: the second run leaves the file as it was');

  // A file changed on disk while the question waits for its answer is not read: the run ends
  // as on a failing disk, and the file keeps the change made to it.
  await openPrivateFolder(page, 'changed-meanwhile', fresh);
  await page.click('#run');
  await page.waitForSelector('#typed');
  await page.evaluate(async (base64) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('changed-meanwhile');
    const writer = await (await folder.getFileHandle('KLINK.EXE')).createWritable();
    await writer.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    await writer.close();
  }, wrongBuild.toString('base64'));
  await runAnswering(page, '#answer-yes', 'Y');
  check(/error 72/.test(await consoleText(page)) && /exit status 2/.test(await resultsText(page)),
        'a file changed on disk while mendex asked is not read', await consoleText(page));
  sameBytes((await privateFolder(page, 'changed-meanwhile'))['KLINK.EXE'], wrongBuild,
            'and keeps the change made to it');

  // A refusal at the second block: all or nothing (the default in a folder) leaves the folder
  // as it was; without it the folder's file takes the first block, as on a disk.
  const nativeHalf = folderOf('native-half', {'KLINK.EXE': wrongBuild, 'LINKFIX.PAT': pat});
  native(given.mendex, ['--', 'LINKFIX.PAT'], nativeHalf, 'Y\n');
  for (const [whole, expect, what] of [[true, wrongBuild, 'left as it was'],
                                       [false, read(nativeHalf, 'KLINK.EXE'), 'half patched, as natively']]) {
    await openPrivateFolder(page, 'refused', {'KLINK.EXE': wrongBuild, 'LINKFIX.PAT': pat});
    check(await page.isChecked('#opt-all-or-nothing') && await page.isEnabled('#opt-all-or-nothing'),
          'in a folder, all or nothing is the default, and a choice');
    await setOption(page, '#opt-all-or-nothing', whole);
    await runAnswering(page, '#run', 'Y');
    sameBytes((await privateFolder(page, 'refused'))['KLINK.EXE'], expect,
              `in a folder, a refused run ${whole ? 'all or nothing' : 'without all or nothing'}: the file is ${what}`);
  }
  await setOption(page, '#opt-all-or-nothing', true);

  for (const [option, folder, expect] of [
    ['--dry-run', 'dry-run', {'KLINK.EXE': exe}],
    ['--backup', 'backup', {'KLINK.EXE': patched, 'KLINK.EXE.orig': exe}],
  ]) {
    const nativeRun = native(given.mendex, [option, '--all-or-nothing', '--', 'LINKFIX.PAT'], folderOf(`native-${folder}`, fresh), 'Y\n');
    await openPrivateFolder(page, folder, fresh);
    const box = option === '--dry-run' ? '#opt-dry-run' : '#opt-backup';
    await setOption(page, box, true);
    await runAnswering(page, '#run', 'Y');
    await setOption(page, box, false);
    sameBytes(await download(page, '#transcript'), nativeRun.transcript, `in a folder, ${option}: the native transcript`);
    files = await privateFolder(page, folder);
    check(Object.keys(files).sort().join() === ['LINKFIX.PAT', ...Object.keys(expect)].sort().join(),
          `in a folder, ${option}: the files the native run leaves`, Object.keys(files).join());
    for (const [name, bytes] of Object.entries(expect)) {
      sameBytes(files[name] ?? Buffer.alloc(0), bytes, `in a folder, ${option}: ${name}`);
    }
  }
  await page.click('#close-folder');
}

async function previewTheExample(page) {
  const folder = folderOf('native-preview', {'KLINK.EXE': exe, 'LINKFIX.PAT': pat});
  const report = native(given['mendex-make'], ['--check', 'LINKFIX.PAT'], folder);
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
  await runAnswering(page, '#preview', 'Y');
  check(await consoleText(page) === report.transcript.toString('latin1'), 'the preview is --check\'s report',
        await consoleText(page));
  const lines = await page.$$eval('#report .line', (all) => all.map((l) => l.textContent));
  check(lines.join('\n') + '\n' === report.transcript.toString('latin1'), 'the report lists the lines of --check');
  await page.click('#report .report-line');
  const marked = await page.textContent('#patch-text .line.marked');
  check(marked === '9S1024:3:217:-3826', 'a line of the report leads to its line of the patch text', marked);
}

async function makeThePatch(page, patched) {
  const folder = folderOf('native-make', {'KLINK.EXE': exe, 'fixed/KLINK.EXE': patched});
  const make = given['mendex-make'];
  const made = native(make, ['--versions=3.00A', '--output', 'MADE.PAT', '--', 'KLINK.EXE', 'fixed/KLINK.EXE'], folder);
  check(made.status === 0, 'mendex-make makes the example\'s patch file', made.transcript.toString());
  const report = native(make, ['--check', 'MADE.PAT'], folder);

  await page.setInputFiles('#make-originals', path.join(example, 'KLINK.EXE'));
  await page.setInputFiles('#make-fixed', path.join(folder, 'fixed', 'KLINK.EXE'));
  await page.fill('#make-versions', '3.00A');
  await page.fill('#make-output', 'MADE.PAT');
  await runAnswering(page, '#make-run', 'Y');
  sameBytes(await download(page, '#results a.result'), read(folder, 'MADE.PAT'),
            'the page makes the patch file mendex-make makes, byte for byte');
  check(await consoleText(page) === made.transcript.toString('latin1') + report.transcript.toString('latin1'),
        'and shows its --check', await consoleText(page));
  check(/MADE\.PAT/.test(await page.textContent('#patch-title')), 'the made patch file is shown beside its report');
  await checksumsAsNode(page, {'KLINK.EXE original': exe, 'KLINK.EXE fixed': patched,
                               'MADE.PAT written, to download': read(folder, 'MADE.PAT')}, 'a patch file made');
}

// A folder of tools with several corrections for KLINK.EXE, patched by the first: one in place,
// one that would apply, one for another build, one for a file not given, and a file that is
// no patch file. Checked at once as the boxes are ticked, the page shows what mendex-make
// --check of those files prints, in the order *.PAT gives them (its reports, then a verdict
// each), and its exit status; it lists the verdicts, sums them up, and leads from a report's line and from a
// verdict that stops at a line to that line of its patch file. In a folder opened, whose files
// are read only when the run opens them, the same.
async function checkSeveralAtOnce(page, patched) {
  const make = given['mendex-make'];
  const makeFrom = (name, original, fixed) => {
    const folder = folderOf(`native-${name}`, {[original[0]]: original[1], [`fixed/${original[0]}`]: fixed});
    const made = native(make, ['--output', name, '--', original[0], `fixed/${original[0]}`], folder);
    if (made.status !== 0) throw new Error(`${name}: ${made.transcript}`);
    return read(folder, name);
  };
  const changed = (bytes, at, values) => {
    const copy = Buffer.from(bytes);
    copy.set(values, at);
    return copy;
  };
  const files = {
    'LINKFIX.PAT': pat,
    'SECOND.PAT': makeFrom('SECOND.PAT', ['KLINK.EXE', patched], changed(patched, 4000, [1, 2, 3, 4])),
    'README.TXT': Buffer.from('Corrections for the Korvex Linker 3.00A.\r\n'),
    'OTHER.PAT': makeFrom('OTHER.PAT', ['KLINK.EXE', wrongBuild], changed(wrongBuild, 2318, [7, 8, 9])),
    'TEXTONLY.PAT': makeFrom('TEXTONLY.PAT', ['KDEBUG.EXE', exe], changed(exe, 100, [5])),
    'KLINK.EXE': patched,
  };
  const nativeFolder = folderOf('native-several', files);
  const gave = folderOf('page-several', files);
  await giveFiles(page, Object.keys(files).map((name) => path.join(gave, name)));
  const choices = () => page.$$eval('#check-choices input', (boxes) => boxes.map((box) => `${box.dataset.key}${box.checked ? '+' : ''}`).join(' '));
  check(await page.isVisible('#check-several') &&
        await choices() === 'LINKFIX.PAT+ OTHER.PAT+ README.TXT SECOND.PAT+ TEXTONLY.PAT+',
        'each file given but the program may be checked, by name, the .PAT files ticked', await choices());

  const patches = ['LINKFIX.PAT', 'OTHER.PAT', 'SECOND.PAT', 'TEXTONLY.PAT'];  // as *.PAT gives them
  const cases = [
    {ticks: patches, verdicts: /^4 patch files checked: 1 already in the files given, 1 would apply, 1 would stop \(another build.*\), 1 text only \(none of their files given\)\./},
    {ticks: ['README.TXT', 'SECOND.PAT'], verdicts: /^2 patch files checked: 2 would apply\./},  // no line mendex stops at
    {ticks: ['LINKFIX.PAT'], verdicts: null},  // one: its report, and its last line as the outcome
  ];
  for (const {ticks, verdicts} of cases) {
    const what = `${ticks.join(' ')} checked at once`;
    const nativeRun = native(make, ['--check', '--', ...ticks], nativeFolder);
    for (const name of Object.keys(files).filter((name) => name !== 'KLINK.EXE')) {
      await page.setChecked(`#check-choices input[data-key="${name}"]`, ticks.includes(name));
    }
    await runAnswering(page, '#check-all', 'Y');
    sameBytes(await download(page, '#transcript'), nativeRun.transcript, `${what}: the native report, byte for byte`);
    check(await consoleText(page) === in80Columns(nativeRun.transcript), `${what}: the console shows it`, await consoleText(page));
    const lines = nativeRun.transcript.toString('latin1').trimEnd().split('\n');
    const listed = await page.$$eval('#verdicts li', (items) => items.map((item) => item.textContent));
    check(listed.join('\n') === (verdicts ? lines.slice(-ticks.length).join('\n') : ''),
          `${what}: the verdicts listed are the native ones`, listed.join('\n'));
    const outcome = await page.textContent('#outcome');
    check(verdicts ? verdicts.test(outcome) : outcome === lines[lines.length - 1], `${what}: the outcome sums them up`, outcome);
    check((await resultsText(page)).includes(`mendex-make --check -- ${ticks.join(' ')}: ${nativeRun.status === 0 ? 'checked' : `exit status ${nativeRun.status}`}.`),
          `${what}: the exit status, the worst, is the native one (${nativeRun.status})`, await resultsText(page));
  }

  // The report's first line of OTHER.PAT, and the verdict that it stops, each lead to their line.
  await page.setChecked('#check-choices input[data-key="README.TXT"]', false);
  for (const name of patches) await page.setChecked(`#check-choices input[data-key="${name}"]`, true);
  await runAnswering(page, '#check-all', 'Y');
  const otherLines = files['OTHER.PAT'].toString('latin1').split('\r\n');
  const report = await page.$$eval('#report .report-line', (links) => links.map((link) => link.textContent));
  const first = report.findIndex((line) => line.startsWith('OTHER.PAT:'));
  const number = first < 0 ? 0 : Number(/^OTHER\.PAT:(\d+):/.exec(report[first])[1]);
  await page.locator('#report .report-line').nth(first).click();
  await page.waitForFunction(() => document.getElementById('patch-title').textContent === 'OTHER.PAT' &&
                                   document.querySelector('#patch-text .line.marked'));
  check(await page.textContent('#patch-text .line.marked') === `${number}${otherLines[number - 1]}`,
        'a report line of the third patch file leads to its line in that file\'s text', await page.textContent('#patch-text .line.marked'));
  const stops = await page.textContent('#verdicts a.verdict-line');
  const stopLine = Number(/^OTHER\.PAT: would stop at line (\d+):/.exec(stops)?.[1]);
  await page.click('#report .report-line >> nth=0');  // LINKFIX.PAT's text
  await page.waitForFunction(() => document.getElementById('patch-title').textContent === 'LINKFIX.PAT');
  await page.click('#verdicts a.verdict-line');
  await page.waitForFunction(() => document.getElementById('patch-title').textContent === 'OTHER.PAT');
  check(stopLine > 0 && await page.textContent('#patch-text .line.marked') === `${stopLine}${otherLines[stopLine - 1]}`,
        'the verdict that OTHER.PAT would stop leads to the line it would stop at', stops);
  await noViolation(page, 'with several patch files checked');

  for (const name of patches) await page.setChecked(`#check-choices input[data-key="${name}"]`, false);
  await page.click('#check-all');
  await page.waitForSelector('body[data-busy=no]');
  check(/Tick the patch files to check first/.test(await page.textContent('#outcome')) && !/failed/.test(await resultsText(page)),
        'with none ticked the page says to tick them', await page.textContent('#outcome'));

  await page.click('#apply-clear');
  await openPrivateFolder(page, 'several', files);
  await runAnswering(page, '#check-all', 'Y');
  sameBytes(await download(page, '#transcript'), native(make, ['--check', '--', ...patches], nativeFolder).transcript,
            'in a folder opened, its patch files checked at once: the native report');
  await page.click('#close-folder');
}

// The patch file that undoes LINKFIX.PAT, made beside the patched KLINK.EXE as mendex-make
// --reverse makes it, under the name given or the page's own: offered for download, byte for
// byte the native one, and shown with its check beside its text. Given back to the page with
// the patched file, it gives the original bytes, and a second run finds it in place. A patch
// file whose text cannot say what a block changed, or with an error in its text, makes none:
// nothing is offered, and the page says why, in mendex-make's words.
async function undoAPatchFile(page, patched) {
  const make = given['mendex-make'];
  const nativeFolder = folderOf('native-undo', {'LINKFIX.PAT': pat, 'KLINK.EXE': patched});
  const undone = native(make, ['--reverse', '--output', 'LINKUNDO.PAT', '--', 'LINKFIX.PAT'], nativeFolder);
  check(undone.status === 0, 'natively, the reverse of LINKFIX.PAT is made', undone.transcript.toString());
  const undo = read(nativeFolder, 'LINKUNDO.PAT');
  const report = native(make, ['--check', 'LINKUNDO.PAT'], nativeFolder);

  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(folderOf('page-undo', {'KLINK.EXE': patched}), 'KLINK.EXE')]);
  check(await page.getAttribute('#reverse-output', 'placeholder') === 'LINKFIX-UNDO.PAT',
        'the patch file that undoes LINKFIX.PAT is named LINKFIX-UNDO.PAT unless named', await page.getAttribute('#reverse-output', 'placeholder'));
  for (const name of ['LINKUNDO.PAT', '']) {
    const offered = name || 'LINKFIX-UNDO.PAT';
    await page.fill('#reverse-output', name);
    await runAnswering(page, '#reverse-run', 'Y');
    const [got] = await Promise.all([page.waitForEvent('download'), page.click('#results a.result')]);
    check(got.suggestedFilename() === offered, `the reverse is offered as ${offered}`, got.suggestedFilename());
    sameBytes(fs.readFileSync(await got.path()), undo, `${offered}: the patch file mendex-make --reverse makes, byte for byte`);
  }
  await page.fill('#reverse-output', 'LINKUNDO.PAT');
  await runAnswering(page, '#reverse-run', 'Y');
  check(await consoleText(page) === in80Columns(Buffer.concat([undone.transcript, report.transcript])),
        'the console shows the reverse made, then its check against the files given', await consoleText(page));
  check(await page.textContent('#patch-title') === 'LINKUNDO.PAT' &&
        /LINKUNDO\.PAT undoes LINKFIX\.PAT/.test(await page.textContent('#outcome')) &&
        (await page.textContent('#outcome')).includes(report.transcript.toString('latin1').trimEnd().split('\n').pop()),
        'the reverse is shown beside its report, and the outcome says what it undoes and how its check ends',
        await page.textContent('#outcome'));
  await checksumsAsNode(page, {'LINKUNDO.PAT written, to download': undo}, 'the reverse made');
  await noViolation(page, 'with the reverse of a patch file made');

  // The reverse given to mendex with the patched file, as a user would: the original bytes,
  // and a second run finds it in place.
  const taken = folderOf('native-undone', {'LINKUNDO.PAT': undo, 'KLINK.EXE': patched});
  const first = native(given.mendex, ['--all-or-nothing', '--', 'LINKUNDO.PAT'], taken, 'Y\n');
  const second = native(given.mendex, ['--all-or-nothing', '--', 'LINKUNDO.PAT'], taken, 'Y\n');
  sameBytes(read(taken, 'KLINK.EXE'), exe, 'natively the reverse gives the original KLINK.EXE');
  await giveFiles(page, [path.join(taken, 'LINKUNDO.PAT'), path.join(nativeFolder, 'KLINK.EXE')]);
  await runAnswering(page, '#run', 'Y');
  sameBytes(await download(page, '#transcript'), first.transcript, 'the reverse applied in the page: the native transcript');
  sameBytes(await download(page, '#results a.result'), exe, 'and the original KLINK.EXE');
  await giveFiles(page, [path.join(taken, 'LINKUNDO.PAT'), path.join(taken, 'KLINK.EXE')]);
  await runAnswering(page, '#run', 'Y');
  sameBytes(await download(page, '#transcript'), second.transcript, 'a second run of the reverse finds it in place, as natively');
  check(/already present/.test(await consoleText(page)), 'and says it is already present');

  const refused = [
    ['WILD.PAT', 'a block whose old byte may be any',
     'XKLINK.EXE\r\nPKLINK.EXE\r\nS1024:2:217:-3242\r\nM2:1:117,256\r\nD235,1\r\nEND\r\n', /the block at line 3 changes the byte at offset 1025/],
    ['BAD.PAT', 'a patch file with an error in its text',
     'XKLINK.EXE\r\nS0:1:217:-1932\r\nM1:1:1\r\nD2\r\nEND\r\n', /line 2: an S line before any P line/],
  ];
  for (const [name, what, text, cause] of refused) {
    const folder = folderOf(`native-${name}`, {[name]: Buffer.from(text), 'KLINK.EXE': patched});
    const nativeRun = native(make, ['--reverse', '--output', 'UNDO.PAT', '--', name], folder);
    await giveFiles(page, [path.join(folder, name), path.join(folder, 'KLINK.EXE')]);
    await page.fill('#reverse-output', 'UNDO.PAT');
    await runAnswering(page, '#reverse-run', 'Y');
    check(nativeRun.status === 1 && cause.test(nativeRun.transcript.toString()) &&
          await consoleText(page) === in80Columns(nativeRun.transcript),
          `${what}: refused, with its line, as natively`, await consoleText(page));
    const outcome = await page.textContent('#outcome');
    check(await page.$('#results a.result') === null && /exit status 1/.test(await resultsText(page)) &&
          /^No patch file was made, and none is offered: cannot reverse/.test(outcome) && cause.test(outcome),
          `${what}: nothing is offered, and the page says why`, outcome);
  }
  await page.fill('#reverse-output', 'KLINK.EXE');
  await page.click('#reverse-run');
  await page.waitForSelector('body[data-busy=no]');
  check(/A file given is named KLINK\.EXE/.test(await page.textContent('#outcome')) && await page.$('#results a.result') === null,
        'the reverse is not made under the name of a file given', await page.textContent('#outcome'));
  await page.fill('#reverse-output', '');
}

// For downloads every run is all or nothing, its box checked and fixed; in a folder it is the
// user's choice, on by default. Either way the page's run is the native run of the command line
// it tells.
async function allOrNothing(page) {
  const help = native(given.mendex, ['--help'], scratch).transcript.toString('latin1');
  check(help.includes('--all-or-nothing') && !await page.isHidden('#all-or-nothing-choice'),
        'all or nothing is offered, as mendex --help lists it');
  const folder = folderOf('native-all-or-nothing', {'KLINK.EXE': exe, 'LINKFIX.PAT': pat});
  const nativeRun = native(given.mendex, ['--verbose', '--all-or-nothing', '--', 'LINKFIX.PAT'], folder, 'Y\n');
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
  check(await page.isChecked('#opt-all-or-nothing') && !await page.isEnabled('#opt-all-or-nothing'),
        'for downloads all or nothing is on, and cannot be turned off');
  await setOption(page, '#opt-verbose', true);
  await runAnswering(page, '#run', 'Y');
  await setOption(page, '#opt-verbose', false);
  check((await resultsText(page)).includes('mendex --verbose --all-or-nothing -- LINKFIX.PAT'),
        'the run is passed --all-or-nothing', await resultsText(page));
  sameBytes(await download(page, '#transcript'), nativeRun.transcript, 'with it, the native transcript of that command');
}

// What a user meets besides: an EXE file given alone is not taken as the patch file (nor
// shown as its text); a drop beside the drop zones neither opens the file in the tab nor takes
// it; NAME.orig is offered only for a folder; an empty patch file is told as what it is; and
// what the user has yet to give is said as such, not as a failure of the page.
async function smallOnes(page) {
  await giveFiles(page, [path.join(example, 'KLINK.EXE')]);
  check(await page.inputValue('#patch-choice') === '' && await page.isHidden('#patch-box'),
        'an EXE file given alone is not taken as the patch file');
  await page.click('#run');
  await page.waitForSelector('body[data-busy=no]');
  check(/Give the patch file too/.test(await page.textContent('#outcome')) && !/failed/.test(await resultsText(page)),
        'Run without a patch file says to give it', await page.textContent('#outcome'));
  await page.selectOption('#patch-choice', 'KLINK.EXE');
  await page.waitForFunction(() => document.getElementById('patch-kind').textContent !== '');
  check(/KLINK\.EXE is no text but a program/.test(await page.textContent('#patch-kind')) && await page.isHidden('#patch-box'),
        'an EXE file chosen as the patch file is said to be none, and not shown as text');
  check(await page.isDisabled('#opt-backup'), 'for downloads NAME.orig is not offered');

  const dropped = await page.evaluate(() => ['dragover', 'drop'].map((type) => {
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(new File(['MZ'], 'A.EXE'));
    const event = new DragEvent(type, {dataTransfer, bubbles: true, cancelable: true});
    document.querySelector('h1').dispatchEvent(event);
    return event.defaultPrevented;
  }));
  check(dropped.every((prevented) => prevented) && /Nothing was taken: drop the files on/.test(await page.textContent('#outcome')) &&
        !/A\.EXE/.test(await page.textContent('#apply-list')),
        'a drop beside the drop zones opens nothing in the tab, takes nothing, and says where to drop');

  const empty = folderOf('empty-patch', {'EMPTY.PAT': Buffer.alloc(0)});
  await giveFiles(page, [path.join(empty, 'EMPTY.PAT'), path.join(example, 'KLINK.EXE')]);
  for (const button of ['#run', '#preview']) {
    await runAnswering(page, button, 'Y');
    const outcome = await page.textContent('#outcome');
    check(/EMPTY\.PAT is empty \(0 bytes\), and mendex takes an empty patch file as missing/.test(outcome) &&
          !/Give the files the patch file is for/.test(outcome),
          `${button}: an empty patch file is told as such, in one message`, outcome);
  }

  const others = folderOf('unpaired', {'A.EXE': exe, 'B.EXE': exe, 'fixed/C.EXE': exe});
  await page.setInputFiles('#make-originals', [path.join(others, 'A.EXE'), path.join(others, 'B.EXE')]);
  await page.setInputFiles('#make-fixed', path.join(others, 'fixed', 'C.EXE'));
  await page.click('#make-run');
  await page.waitForSelector('body[data-busy=no]');
  check(/No fixed file has the name of A\.EXE/.test(await page.textContent('#outcome')) && !/failed/.test(await resultsText(page)),
        'originals without partners: the page says what to give, not that it failed', await resultsText(page));
}

// --- Checksums ---

const crypto = require('crypto');
const zlib = require('zlib');
// The four checksums of `bytes` by Node's own crypto and zlib.
const nodeSums = (bytes) => ({
  crc32: zlib.crc32(bytes).toString(16).padStart(8, '0'),
  md5: crypto.createHash('md5').update(bytes).digest('hex'),
  sha1: crypto.createHash('sha1').update(bytes).digest('hex'),
  sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
});

// The page's own checksums, run here: every length around the 64-byte blocks and the length
// padding's turn (55, 56, 119, 120), given whole, byte by byte and in odd pieces.
function checksumsAgreeWithNode() {
  const {Checksums} = require(path.join(given.source, 'web', 'checksums.js'));
  const wrong = [];
  for (const size of [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65543]) {
    const bytes = crypto.randomBytes(size);
    const expected = JSON.stringify(nodeSums(bytes));
    for (const piece of [size || 1, 1, 7, 64, 1000]) {
      const sums = new Checksums();
      for (let at = 0; at < size; at += piece) sums.add(bytes.subarray(at, at + piece));
      const got = JSON.stringify(sums.result());
      if (got !== expected) wrong.push(`${size} bytes in pieces of ${piece}: ${got}, not ${expected}`);
    }
  }
  check(wrong.length === 0, 'CRC32, MD5, SHA-1 and SHA-256 of any length agree with Node\'s', wrong.slice(0, 4).join('\n'));
}

// The checksums the page shows, once all are worked out: {"NAME what": sums}.
async function checksumsShown(page) {
  await page.waitForFunction(() => [...document.querySelectorAll('#checksum-list .sums')].every((b) => b.dataset.done === 'yes'));
  return page.$$eval('#checksum-list .sums', (blocks) => Object.fromEntries(blocks.map((block) => [
    `${block.dataset.name} ${block.dataset.what}`,
    Object.fromEntries([...block.querySelectorAll('code')].map((code) => [code.dataset.sum, code.textContent]))])));
}
async function checksumsAsNode(page, files, what) {
  const shown = await checksumsShown(page);
  for (const [name, bytes] of Object.entries(files)) {
    check(JSON.stringify(shown[name]) === JSON.stringify(nodeSums(bytes)), `${what}: the checksums of ${name} are Node's`,
          `${JSON.stringify(shown[name])}\n${JSON.stringify(nodeSums(bytes))}`);
  }
}

// --- Long work and long text ---

// Watches the page's main thread for tasks over 50 ms (the browser reports each as a long
// task) and the values the progress bar takes, also with when and under which label.
async function watchThePage(page) {
  await page.evaluate(() => {
    window.watched = {longTasks: [], progress: [], progressAt: []};
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.watched.longTasks.push(Math.round(entry.duration));
    }).observe({type: 'longtask'});
    new MutationObserver(() => {
      const bar = document.getElementById('progress');
      if (document.getElementById('progress-row').hidden) return;
      window.watched.progress.push(bar.value);
      window.watched.progressAt.push({value: bar.value, at: performance.now(), label: document.getElementById('progress-label').textContent});
    }).observe(document.getElementById('progress'), {attributes: true});
  });
}
// What was watched of `kind` since it was last asked for.
const watchedSoFar = (page, kind) => page.evaluate((kind) => {
  const seen = window.watched[kind];
  window.watched[kind] = [];
  return seen;
}, kind);
async function noLongTask(page, what) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));  // the last reports in
  const longTasks = await watchedSoFar(page, 'longTasks');
  check(longTasks.length === 0, `${what}: no task of the page over 50 ms`, `tasks of ${longTasks.join(', ')} ms`);
}
// The text of the lines a box shows in sight, by their numbers (or row places).
const linesInSight = (page, box) => page.evaluate((id) => {
  const view = document.getElementById(id).getBoundingClientRect();
  return [...document.querySelectorAll(`#${id} .line`)].filter((line) => {
    const at = line.getBoundingClientRect();
    return at.bottom > view.top && at.top < view.bottom;
  }).map((line) => line.textContent);
}, box);

// A patch file of 6,000,003 lines (each a comment, which mendex prints, then END): its text
// and the console can be read to the last line, by the scroll bar and by "Go to line"; giving
// it, running it and scrolling take no long task; the progress bar moves; and Stop stops a
// run at once, after which the page runs again.
async function longText(page) {
  const count = 6000003;
  const parts = [];
  for (let i = 1; i < count; ++i) parts.push(`'line ${i}\r\n`);
  parts.push('END\r\n');
  const folder = folderOf('long-text', {'LONG.PAT': Buffer.from(parts.join(''))});
  const nativeRun = native(given.mendex, ['--all-or-nothing', '--', 'LONG.PAT'], folder);
  const nativeRows = nativeRun.transcript.toString('latin1').split('\n');

  await watchThePage(page);
  await page.click('#apply-clear');
  await page.setInputFiles('#apply-files', path.join(folder, 'LONG.PAT'));
  await page.waitForFunction((n) => document.querySelector('form.go-to[data-for=patch-text] .count').textContent === `of ${n}`,
                             count.toLocaleString('en'), {timeout: 60000});
  await page.evaluate(() => {
    const box = document.getElementById('patch-text');
    box.scrollTop = box.scrollHeight;
  });
  await page.waitForFunction(() => /^6000003END$/.test([...document.querySelectorAll('#patch-text .line')].pop()?.textContent));
  const atEnd = await linesInSight(page, 'patch-text');
  check(atEnd[atEnd.length - 1] === '6000003END' && atEnd[atEnd.length - 2] === "6000002'line 6000002",
        'scrolled to its end, the patch text shows its last line', atEnd.slice(-3).join(' | '));
  await page.fill('form.go-to[data-for=patch-text] input', '4321000');
  await page.click('form.go-to[data-for=patch-text] button');
  await page.waitForFunction(() => document.querySelector('#patch-text .line.marked')?.textContent === "4321000'line 4321000");
  check((await linesInSight(page, 'patch-text')).includes("4321000'line 4321000"), 'Go to line shows that line, marked');
  await noLongTask(page, 'a patch file of 6,000,003 lines given and scrolled');

  await watchedSoFar(page, 'progress');
  await page.click('#run');
  await page.waitForSelector('body[data-busy=no]', {timeout: 90000});
  const progress = await watchedSoFar(page, 'progress');
  check(progress.some((value) => value > 0 && value < 1), 'the progress bar moves while the run reads its patch file',
        progress.join(' '));
  const rows = await page.evaluate(() => [...document.getElementById('console').querySelector('.window').childNodes]
                                          .map((node) => node.textContent).join('').split('\n'));
  check(rows.length > 0 && rows.join('\n') === nativeRows.slice(-rows.length).join('\n') && rows[rows.length - 3] === 'Patch sequence complete.',
        'the console shows the run\'s last lines, as natively', rows.slice(-4).join(' | '));
  await page.evaluate(() => {
    const box = document.getElementById('console');
    box.scrollTop = box.scrollHeight / 2;
  });
  await page.waitForFunction(() => /line 3\d{6}/.test(document.getElementById('console').textContent));
  await noLongTask(page, 'the run of 6,000,003 lines shown and scrolled');

  // Stop, as soon as the run is under way.
  await page.click('#run');
  await page.waitForSelector('#progress-row:not([hidden])');
  const stopped = Date.now();
  await page.click('#stop');
  await page.waitForSelector('body[data-busy=no]');
  check(Date.now() - stopped < 2000 && /Stopped/.test(await page.textContent('#outcome')) && await page.$('#results a.result') === null,
        'Stop ends a run at once, and nothing is written', await page.textContent('#outcome'));
  await noLongTask(page, 'a run stopped');
}

// 300,000 blocks of 8 bytes in a 16 MiB file: the download is the native result, the page
// answers throughout, and so it does for the preview.
async function manyBlocks(page) {
  const folder = folderOf('many-blocks', {});
  const inputs = (...args) => spawnSync(given['bench-inputs'], args, {cwd: folder});
  inputs('random', 'ORIGINAL.EXE', String(16 << 20), '4');
  inputs('blocks', 'MANY.PAT', 'many.dump', 'ORIGINAL.EXE', '300000', '5');
  fs.copyFileSync(path.join(folder, 'ORIGINAL.EXE'), path.join(folder, 'TARGET.EXE'));
  const nativeRun = native(given.mendex, ['--all-or-nothing', '--', 'MANY.PAT'], folder);
  check(nativeRun.status === 0, 'natively the 300,000 blocks apply', nativeRun.transcript.toString());
  const gave = folderOf('many-blocks-given', {'TARGET.EXE': read(folder, 'ORIGINAL.EXE')});
  await watchThePage(page);
  await page.click('#apply-clear');
  await page.setInputFiles('#apply-files', [path.join(folder, 'MANY.PAT'), path.join(gave, 'TARGET.EXE')]);
  await page.waitForSelector('#apply-state[data-seconds]', {timeout: 60000});
  await page.click('#run');
  await page.waitForSelector('#took', {timeout: 90000});
  sameBytes(await download(page, '#results a.result'), read(folder, 'TARGET.EXE'), '300,000 blocks: the download is the native result');
  await noLongTask(page, '300,000 blocks given and run');
  await page.click('#preview');
  await page.waitForSelector('body[data-busy=no]', {timeout: 90000});
  check((await page.textContent('#outcome')).includes('mendex would complete: 300000 blocks written'),
        '300,000 blocks: the preview tells them all', await page.textContent('#outcome'));
  await noLongTask(page, 'the preview of 300,000 blocks');

  // Three patch files of 100,000 blocks each, checked at once: the bar goes through them all,
  // never back, and is in its middle for the middle third of the check's time (not full once
  // the first is read, nor empty till the last is).
  inputs('blocks', 'A.PAT', 'third.dump', 'ORIGINAL.EXE', '100000', '7');
  fs.copyFileSync(path.join(folder, 'A.PAT'), path.join(folder, 'B.PAT'));
  fs.copyFileSync(path.join(folder, 'A.PAT'), path.join(folder, 'C.PAT'));
  await page.click('#apply-clear');
  await page.setInputFiles('#apply-files', ['A.PAT', 'B.PAT', 'C.PAT'].map((name) => path.join(folder, name)).concat(path.join(gave, 'TARGET.EXE')));
  await page.waitForSelector('#apply-state[data-seconds]', {timeout: 60000});
  await watchedSoFar(page, 'progressAt');
  await page.click('#check-all');
  await page.waitForSelector('body[data-busy=no]', {timeout: 90000});
  const told = (await watchedSoFar(page, 'progressAt')).filter((seen) => /^Checking the patch files/.test(seen.label));
  const start = told[0]?.at ?? 0;
  const took = (told[told.length - 1]?.at ?? 0) - start;
  const middle = told.filter((seen) => seen.at > start + took / 3 && seen.at < start + (2 * took) / 3);
  check(told.length > 4 && told.every((seen, i) => i === 0 || seen.value >= told[i - 1].value) &&
        middle.length > 0 && middle.every((seen) => seen.value > 0.15 && seen.value < 0.85),
        'three patch files checked at once: the bar goes through them all, never back',
        told.map((seen) => `${Math.round(seen.at - start)} ms: ${seen.value.toFixed(2)}`).join(', '));
  check((await page.textContent('#outcome')).startsWith('3 patch files checked: 3 would apply'),
        'and each is checked', await page.textContent('#outcome'));
  await noLongTask(page, 'three patch files of 100,000 blocks checked at once');
  await page.click('#check-all');
  await page.waitForSelector('#progress-row:not([hidden])');
  await page.click('#stop');
  await page.waitForSelector('body[data-busy=no]');
  check(/Stopped/.test(await page.textContent('#outcome')) && await page.$('#verdicts') === null,
        'Stop ends a check of several at once', await page.textContent('#outcome'));

  // 20 blocks far apart in the same file: the file offered is made of the file given and the
  // bytes written, and so is the file written into a folder in place, over the file it is
  // made of.
  inputs('blocks', 'FEW.PAT', 'few.dump', 'ORIGINAL.EXE', '20', '6');
  fs.copyFileSync(path.join(folder, 'ORIGINAL.EXE'), path.join(folder, 'TARGET.EXE'));
  native(given.mendex, ['--all-or-nothing', '--', 'FEW.PAT'], folder);
  await page.click('#apply-clear');
  await page.setInputFiles('#apply-files', [path.join(folder, 'FEW.PAT'), path.join(gave, 'TARGET.EXE')]);
  await page.waitForSelector('#apply-state[data-seconds]', {timeout: 60000});
  await page.click('#run');
  await page.waitForSelector('#took', {timeout: 90000});
  sameBytes(await download(page, '#results a.result'), read(folder, 'TARGET.EXE'), '20 blocks far apart: the download is the native result');
  await openPrivateFolder(page, 'few-blocks', {'FEW.PAT': read(folder, 'FEW.PAT'), 'TARGET.EXE': read(gave, 'TARGET.EXE')});
  await page.click('#run');
  await page.waitForSelector('#took', {timeout: 90000});
  sameBytes((await privateFolder(page, 'few-blocks'))['TARGET.EXE'], read(folder, 'TARGET.EXE'),
            '20 blocks far apart, in a folder: the file is changed in place to the native result');
  await page.click('#close-folder');
}

// --- Every reader and every screen ---

const axeSource = fs.readFileSync(path.join(given.driver, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
// axe-core's violations of any impact on the page as it stands, as "rule: element" lines.
async function axeViolations(page) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => (await window.axe.run(document, {resultTypes: ['violations']})).violations);
  return found.flatMap((rule) => rule.nodes.map((node) => `${rule.id} (${rule.impact}): ${node.target.join(' ')}`));
}
async function noViolation(page, when) {
  const found = await axeViolations(page);
  check(found.length === 0, `axe-core finds no violation ${when}`, found.join('\n'));
}
// Whether the page itself scrolls sideways: wider than its window, or scrolled.
const sideways = (page) => page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth || window.scrollX !== 0);
const focusShown = (page) => page.evaluate(() => {
  const style = getComputedStyle(document.activeElement);
  return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
});

// In each state a user meets (loaded, asked, run, previewed, and with a made patch file), in
// light and dark: no violation of axe-core's rules. The outcome is in a live region; whatever
// the keyboard reaches shows its focus; the whole run goes by the keyboard; and at 1280x900
// the answer's buttons are in sight when the question is asked.
async function everyReader(browser) {
  const page = await browser.newPage({acceptDownloads: true, viewport: {width: 1280, height: 900}});
  page.setDefaultTimeout(15000);
  await page.goto(serverUrl);
  await page.waitForSelector('body[data-ready=yes]');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({colorScheme: scheme});
    await noViolation(page, `once loaded (${scheme})`);
  }
  await page.emulateMedia({colorScheme: 'light'});
  const ground = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  await page.emulateMedia({colorScheme: 'dark'});
  const dark = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const light = (color) => color.match(/\d+/g).slice(0, 3).reduce((sum, v) => sum + Number(v), 0) > 600;
  check(light(ground) && !light(dark), 'the page is dark where the system is', `${ground} / ${dark}`);

  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
  // The keyboard alone: to Run, Enter, the answer typed, Enter.
  await page.focus('#preview');
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.id) === 'run' && await focusShown(page),
        'the button the Tab key reaches shows its focus');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#typed');
  check(await page.evaluate(() => document.activeElement.id) === 'typed', 'the question takes the focus to the answer');
  check(await focusShown(page), 'the answer field shows its focus');
  const inSight = await page.evaluate(() => ['answer-yes', 'answer-no', 'typed'].every((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= innerHeight && box.width > 0;
  }));
  check(inSight, 'at 1280x900 the answer field and its Y and N buttons are in sight');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({colorScheme: scheme});
    await noViolation(page, `at the question (${scheme})`);
  }
  await page.keyboard.type('Y');
  await page.keyboard.press('Enter');
  await page.waitForSelector('body[data-busy=no]');
  const live = await page.evaluate(() => {
    const outcome = document.getElementById('outcome');
    return outcome.closest('[role=status], [role=alert], [aria-live]') !== null ? outcome.textContent : '';
  });
  check(/Patch sequence complete/.test(live), 'the outcome is told in a live region, which is announced', live);
  await noViolation(page, 'after a run (dark)');
  // Every stop of the keyboard shows its focus.
  await page.focus('#apply-clear');
  const unseen = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement === document.body)) continue;  // out of the page
    if (!await focusShown(page)) unseen.push(await page.evaluate(() => document.activeElement.outerHTML.slice(0, 80)));
  }
  check(unseen.length === 0, 'each element the Tab key reaches shows its focus', unseen.join('\n'));
  await runAnswering(page, '#preview', 'Y');
  await page.emulateMedia({colorScheme: 'light'});
  await noViolation(page, 'with the report and the patch text (light)');

  // Several patch files checked at once, and the reverse of one made, by the keyboard alone.
  const several = folderOf('reader-several', {'LINKFIX.PAT': pat, 'SECOND.PAT': pat, 'KLINK.EXE': exe});
  await giveFiles(page, ['LINKFIX.PAT', 'SECOND.PAT', 'KLINK.EXE'].map((name) => path.join(several, name)));
  await noViolation(page, 'with several patch files to check (light)');
  for (const [ticked, command] of [[false, 'mendex-make --check -- LINKFIX.PAT: checked.'],
                                   [true, 'mendex-make --check -- LINKFIX.PAT SECOND.PAT: checked.']]) {
    await page.focus('#check-choices input[data-key="LINKFIX.PAT"]');
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.dataset.key) === 'SECOND.PAT' && await focusShown(page),
          'the Tab key goes from box to box, and each shows its focus');
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.id) === 'check-all' && await focusShown(page),
          'from the boxes the Tab key reaches the check, which shows its focus');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-busy=no]');
    check(await page.isChecked('#check-choices input[data-key="SECOND.PAT"]') === ticked &&
          (await resultsText(page)).includes(command), `by the keyboard: ${command}`, await resultsText(page));
  }
  for (const scheme of ['dark', 'light']) {
    await page.emulateMedia({colorScheme: scheme});
    await noViolation(page, `with the verdicts of several patch files (${scheme})`);
  }
  await page.focus('#reverse-output');
  await page.keyboard.type('LINKUNDO.PAT');
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.id) === 'reverse-run' && await focusShown(page),
        'from the name of the reverse the Tab key reaches its button, which shows its focus');
  await page.keyboard.press('Enter');
  await page.waitForSelector('body[data-busy=no]');
  check(await page.textContent('#results a.result') === 'Download LINKUNDO.PAT', 'by the keyboard: the reverse is made');
  for (const scheme of ['dark', 'light']) {
    await page.emulateMedia({colorScheme: scheme});
    await noViolation(page, `with the reverse of a patch file made (${scheme})`);
  }
  await page.close();
}

// At 320 px and at 400 % zoom of 1280x900 (320x225 px), the page never scrolls sideways:
// not loaded, not at the question with the answer field focused, not with the report and the
// patch text; the console scrolls inside its box.
async function everyScreen(browser) {
  for (const viewport of [{width: 320, height: 568}, {width: 320, height: 225}]) {
    const page = await browser.newPage({viewport});
    page.setDefaultTimeout(15000);
    await page.goto(serverUrl);
    await page.waitForSelector('body[data-ready=yes]');
    const size = `${viewport.width}x${viewport.height}`;
    check(!await sideways(page), `${size}: loaded, the page fits its width`);
    await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
    await page.click('#run');
    await page.waitForSelector('#typed');
    await page.focus('#typed');
    check(!await sideways(page), `${size}: at the question, the answer field focused, the page does not scroll sideways`);
    check(await page.evaluate(() => {
      const view = document.getElementById('console');
      return view.scrollWidth > view.clientWidth && view.getBoundingClientRect().right <= innerWidth;
    }), `${size}: the console's 80 columns scroll inside its box`);
    await page.keyboard.type('Y');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-busy=no]');
    await runAnswering(page, '#preview', 'Y');
    check(!await sideways(page), `${size}: with the report and the patch text, the page fits its width`);
    await noViolation(page, `at ${size}`);
    // Verdicts longer than the screen is wide, and a reverse made.
    const several = folderOf('screen-several', {'LINKFIX.PAT': pat, 'SECOND.PAT': pat, 'KLINK.EXE': wrongBuild});
    await giveFiles(page, ['LINKFIX.PAT', 'SECOND.PAT', 'KLINK.EXE'].map((name) => path.join(several, name)));
    check(!await sideways(page), `${size}: with several patch files to check, the page fits its width`);
    await runAnswering(page, '#check-all', 'Y');
    check(!await sideways(page) && (await page.$$('#verdicts li')).length === 2,
          `${size}: with the verdicts of several patch files, the page fits its width`);
    await noViolation(page, `at ${size}, with the verdicts of several patch files`);
    await runAnswering(page, '#reverse-run', 'Y');
    check(!await sideways(page) && await page.$('#results a.result') !== null,
          `${size}: with a reverse made, the page fits its width`);
    await noViolation(page, `at ${size}, with a reverse made`);
    await page.close();
  }
}

// With JavaScript off the page says it needs it, and does not claim to be loading.
async function withoutJavaScript(browser) {
  const context = await browser.newContext({javaScriptEnabled: false});
  const page = await context.newPage();
  await page.goto(serverUrl);
  const text = await page.evaluate(() => document.body.innerText);
  check(/needs JavaScript/.test(text) && !/Loading/.test(text), 'without JavaScript the page says it needs it', text);
  await context.close();
}

async function openedFromDisk(browser, firstTranscript) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => check(false, `no error in the page opened from disk: ${error.message}`));
  await page.goto('file://' + path.join(given.page, 'index.html'));
  await page.waitForSelector('body[data-ready=yes]', {timeout: 20000});
  await giveFiles(page, [path.join(example, 'LINKFIX.PAT'), path.join(example, 'KLINK.EXE')]);
  await runAnswering(page, '#run', 'Y');
  check(await consoleText(page) === firstTranscript, 'opened from disk, the page runs the example as natively');
  await page.close();
}

let serverUrl = null;
async function main() {
  const server = await serve(given.page);
  serverUrl = server.url;
  const browser = await launch(given.chromium, given.driver);
  try {
    const page = await browser.newPage({acceptDownloads: true});
    page.setDefaultTimeout(15000);
    page.on('pageerror', (error) => check(false, `no error in the page: ${error.message}`));
    await page.goto(server.url);
    await page.waitForSelector('body[data-ready=yes]');
    const loaded = server.hits.length;
    const requests = [];
    page.on('request', (request) => {
      if (!/^(blob|data):/.test(request.url())) requests.push(request.url());
    });

    checksumsAgreeWithNode();
    const patched = await applyTheExample(page);
    await showTheGlyphsIn80Columns(page);
    await refuseAWrongBuild(page);
    await namesAsBrowsersGiveThem(page, patched);
    await changeAFolderInPlace(page, patched);
    await previewTheExample(page);
    await makeThePatch(page, patched);
    await page.screenshot({path: path.join(scratch, 'page.png'), fullPage: true});
    await checkSeveralAtOnce(page, patched);
    await undoAPatchFile(page, patched);
    await allOrNothing(page);
    await smallOnes(page);
    await longText(page);
    await manyBlocks(page);

    check(requests.length === 0 && server.hits.length === loaded,
          'no request once the page is loaded', `${requests.join('\n')}\n${server.hits.slice(loaded).join('\n')}`);
    check(await page.evaluate(() => fetch('index.html').then(() => 'fetched', () => 'refused')) === 'refused',
          'the page may not connect anywhere, not even to where it came from');
    const stored = await page.evaluate(async () => ({
      local: localStorage.length, session: sessionStorage.length, cookies: document.cookie,
      databases: (await indexedDB.databases()).length, caches: (await caches.keys()).length,
      privateFiles: await (async () => {
        const names = [];
        for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
        return names.sort().join();
      })(),
    }));
    check(stored.local === 0 && stored.session === 0 && stored.cookies === '' && stored.databases === 0 &&
          stored.caches === 0 && stored.privateFiles === 'backup,changed-meanwhile,dry-run,few-blocks,in-place,refused,several',
          'the page stores nothing (the private folders are the test\'s own)', JSON.stringify(stored));

    await everyReader(browser);
    await everyScreen(browser);
    await withoutJavaScript(browser);
    await openedFromDisk(browser, native(given.mendex, ['--', 'LINKFIX.PAT'],
                                         folderOf('native-disk', {'KLINK.EXE': exe, 'LINKFIX.PAT': pat}),
                                         'Y\n').transcript.toString('latin1'));
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(failures.length === 0 ? 'all passed' : `${failures.length} failed`);
  console.log(`screenshot: ${path.join(scratch, 'page.png')}`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAILED: ${error.stack}`);
  process.exit(1);
});
