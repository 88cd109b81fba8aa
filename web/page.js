// The page's script. It hands the files the user gives to mendex and mendex-make (built for
// WebAssembly: mendex.js and mendex.wasm), runs them, shows what they print in a console of
// code page 437 and asks their questions there, and then offers the files they changed for
// download, or writes them back into the folder the user opened. No request is made once the
// programs are loaded, and nothing is stored: every byte lives in this tab.
'use strict';

(() => {
  // --- Code page 437: the programs' bytes and the characters the console shows ---

  // Bytes 0 to 31 and 127 to 255 as the console of code page 437 showed them; 7, 9, 10 and
  // 13 do what a console does with them, and 32 to 126 are ASCII.
  const kLow = ' ☺☻♥♦♣♠\x07◘\x09\x0a♂♀\x0d♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';
  const kHigh = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
      '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xa0';
  const kGlyphs = [];
  for (let code = 0; code < 256; ++code) {
    kGlyphs.push(code < 32 ? kLow[code] : code < 127 ? String.fromCharCode(code)
                 : code === 127 ? '⌂' : kHigh[code - 128]);
  }
  const kCodes = new Map();  // a character a name or an answer may hold -> its byte
  for (let code = 32; code < 256; ++code) kCodes.set(kGlyphs[code], code);

  // `text` as bytes of code page 437, or null when a character of it has no place there.
  function encode(text) {
    const bytes = [];
    for (const character of text) {
      const code = kCodes.get(character);
      if (code === undefined) return null;
      bytes.push(code);
    }
    return Uint8Array.from(bytes);
  }
  // The same, with '?' for what has no place there (typed answers).
  function encodeLoosely(text) {
    return Uint8Array.from([...text].map((c) => kCodes.get(c) ?? 63));
  }
  const kUnits = Uint16Array.from(kGlyphs, (glyph) => glyph.charCodeAt(0));
  function decode(bytes) {
    const units = new Uint16Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) units[i] = kUnits[bytes[i]];
    let text = '';
    for (let at = 0; at < units.length; at += 8192) {
      text += String.fromCharCode.apply(null, units.subarray(at, at + 8192));
    }
    return text;
  }
  // A name's bytes as a string of one character per byte: the key of the page's maps.
  const keyOf = (bytes) => String.fromCharCode(...bytes);
  const bytesOfKey = (key) => Uint8Array.from(key, (c) => c.charCodeAt(0));
  const upper = (text) => text.toUpperCase();

  const $ = (id) => document.getElementById(id);
  function element(tag, properties = {}, ...children) {
    const {dataset = {}, ...rest} = properties;
    const made = Object.assign(document.createElement(tag), rest);
    Object.assign(made.dataset, dataset);
    made.append(...children);
    return made;
  }

  // --- The programs, in a worker of their own ---

  // Loads the script `name` from beside the page, as a <script>: that works as well where
  // the page is opened from disk and may fetch no file.
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      document.head.append(element('script', {src: name, onload: resolve, onerror: () => reject(new Error(name))}));
    });
  }

  // The .wasm's bytes: fetched from beside the page; where the page is opened from disk and
  // the browser lets it read no file, from the script that holds them as text.
  async function programBytes() {
    try {
      const response = await fetch('mendex.wasm');
      if (response.ok) return await response.arrayBuffer();
    } catch (error) {
      // Opened from disk: below.
    }
    await loadScript('mendex-wasm.js');
    const text = atob(self.mendexWasmBase64);
    delete self.mendexWasmBase64;
    return Uint8Array.from(text, (c) => c.charCodeAt(0)).buffer;
  }

  // The programs run in a worker, so that the page stays responsive however long they take;
  // the page asks by messages and awaits each answer. The worker is started from its text
  // (mendex-worker.js holds it as a string), as a browser starts no worker from a file of a
  // page opened from disk. Stop ends the worker with whatever it was doing and starts a new
  // one: nothing is lost, as no run writes anything before it has ended.
  class Programs {
    constructor(bytes, source) {
      this.bytes = bytes;
      this.url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      this.generation = 0;
      this.onProgress = () => {};
    }
    static async load() {
      const bytes = await programBytes();
      await loadScript('mendex-worker.js');
      const programs = new Programs(bytes, self.mendexWorkerSource);
      delete self.mendexWorkerSource;
      await programs.startWorker();
      return programs;
    }
    async startWorker() {
      this.worker = new Worker(this.url);
      ++this.generation;
      this.pending = new Map();  // id -> {resolve, reject}
      this.nextId = 1;
      this.worker.onmessage = ({data}) => {
        if (data.progress) { this.onProgress(data.progress); return; }
        const waiting = this.pending.get(data.id);
        this.pending.delete(data.id);
        if (this.pending.size === 0) this.onProgress(null);
        if ('error' in data) waiting.reject(new Error(data.error)); else waiting.resolve(data.result);
      };
      this.worker.onerror = (event) => this.failAll(new Error(event.message || 'the programs\' worker failed'));
      this.help = (await this.request('start', {programBytes: this.bytes.slice(0)})).help;
    }
    request(op, data = {}) {
      return new Promise((resolve, reject) => {
        const id = this.nextId++;
        this.pending.set(id, {resolve, reject});
        this.worker.postMessage({id, op, ...data});
      });
    }
    get working() { return this.pending.size > 0; }
    failAll(error) {
      for (const {reject} of this.pending.values()) reject(error);
      this.pending.clear();
      this.onProgress(null);
    }
    async stop() {
      this.worker.terminate();
      this.failAll(new Stopped());
      await this.startWorker();
    }
  }

  // --- The files a job runs on ---

  // The files a run is given, by their paths in the programs' folder (names in code page 437,
  // as keys; "fixed/NAME" for a file in its sub-folder): each a File or a Blob, and in a folder
  // the user opened also its handle. The worker lists them in a folder of the programs and
  // reads each file's bytes once, when it is given or when a run first opens it; every run
  // over the job starts from those bytes. After a Stop the job's folder is made again in the
  // new worker, when it is next used. A job that is replaced while a run holds it goes once
  // the run lets it go.
  class Job {
    constructor(programs, entries) {
      this.programs = programs;
      this.entries = entries;  // key -> {name, file, handle?}
      this.generation = 0;
      this.folder = null;  // the promise of its folder's id in the worker
      this.holds = 0;
      this.dropped = false;
    }
    folderId() {
      if (this.generation !== this.programs.generation) {
        this.generation = this.programs.generation;
        const files = [...this.entries].map(([key, entry]) => [key, entry.file]);
        this.folder = this.programs.request('open', {files});
      }
      return this.folder;
    }
    async read(keys) { await this.programs.request('read', {folder: await this.folderId(), keys}); }
    // One run of `program`, to its end or to its next question; `watch` is the file whose
    // reading shows its progress.
    async run(program, args, answers, watch) {
      return this.programs.request('run', {folder: await this.folderId(), program, args, answers, watch});
    }
    hold() { ++this.holds; }
    release() {
      if (--this.holds === 0 && this.dropped) this.free();
    }
    drop() {
      this.dropped = true;
      if (this.holds === 0) this.free();
    }
    free() {
      if (this.folder === null || this.generation !== this.programs.generation) return;
      const folder = this.folder;
      this.folder = null;
      folder.then((id) => this.programs.request('close', {folder: id})).catch(() => {});
    }
  }

  // Runs `work` while it holds `job`.
  async function holding(job, work) {
    job.hold();
    try {
      return await work();
    } finally {
      job.release();
    }
  }

  // Runs `program` with `args` until it has run with every answer: a run that reads a line
  // past the answers given comes back asked; the page gets the answer and runs the program
  // again from the start, which does exactly what the asked run did up to that point. A run:
  // {status, transcript, pieces: [{error, end}], asked, askedAt,
  //  changes: [{key, kind: 'changed' | 'created' | 'deleted', contents: Blob}]}.
  async function runToEnd(job, program, args, ask, watch = null) {
    const answers = [];
    for (;;) {
      const run = await job.run(program, args, answers, watch);
      if (!run.asked) return run;
      answers.push(await ask(run));
    }
  }

  // --- The console ---

  // An 80-column console as the programs' output lands on it: a line feed goes to the start
  // of the next line, a carriage return to the start of this one, a tab to the next column
  // of eight, the bell sounds nothing, and every other byte is its glyph. A character past the
  // 80th column goes on the next line; a line feed right after the 80th makes no empty line.
  class Screen {
    constructor() {
      this.lines = [{text: '', kinds: ''}];
      this.column = 0;
      this.pendingWrap = false;
    }
    get line() { return this.lines[this.lines.length - 1]; }
    newLine() { this.lines.push({text: '', kinds: ''}); this.column = 0; this.pendingWrap = false; }
    put(text, kind) {
      if (this.pendingWrap) this.newLine();
      const line = this.line;
      line.text = line.text.slice(0, this.column) + text + line.text.slice(this.column + text.length);
      line.kinds = line.kinds.slice(0, this.column) + kind.repeat(text.length) + line.kinds.slice(this.column + text.length);
      this.column += text.length;
      if (this.column === 80) this.pendingWrap = true;
    }
    write(bytes, isError) {
      const kind = isError ? 'e' : 'o';
      let from = 0;
      for (let at = 0; at <= bytes.length; ++at) {
        const byte = bytes[at];
        if (at < bytes.length && byte !== 10 && byte !== 13 && byte !== 9 && byte !== 7) continue;
        for (let glyphs = decode(bytes.subarray(from, at)); glyphs.length > 0;) {
          if (this.pendingWrap) this.newLine();
          const fits = glyphs.slice(0, 80 - this.column);
          this.put(fits, kind);
          glyphs = glyphs.slice(fits.length);
        }
        from = at + 1;
        if (byte === 10) this.newLine();
        if (byte === 13) { this.column = 0; this.pendingWrap = false; }
        if (byte === 9 && !this.pendingWrap) {  // to the next tab stop, at most the last column
          this.column = Math.min(79, (Math.floor(this.column / 8) + 1) * 8);
          this.line.text = this.line.text.padEnd(this.column);
          this.line.kinds = this.line.kinds.padEnd(this.column, kind);
        }
      }
    }
  }

  const consoleView = {
    shown: [],  // the runs on the console, one after the other
    // Shows the transcript of `run` (its pieces telling standard error's bytes) up to `end`,
    // after the runs shown before it in this job.
    show(run, end = run.transcript.length) {
      const screen = new Screen();
      for (const [transcript, pieces, stop] of [...this.shown, [run.transcript, run.pieces, end]]) {
        let start = 0;
        for (const piece of pieces) {
          const to = Math.min(piece.end, stop);
          if (to > start) screen.write(transcript.subarray(start, to), piece.error);
          start = piece.end;
          if (start >= stop) break;
        }
      }
      // As few nodes as the streams take turns: a long verbose run is one span, not a span a line.
      const runs = [];
      screen.lines.forEach((line, index) => {
        if (index > 0) runs[runs.length - 1].text += '\n';
        for (let from = 0; from < line.text.length;) {
          let to = from + 1;
          while (to < line.text.length && line.kinds[to] === line.kinds[from]) ++to;
          if (runs.length > 0 && runs[runs.length - 1].kind === line.kinds[from]) {
            runs[runs.length - 1].text += line.text.slice(from, to);
          } else {
            runs.push({kind: line.kinds[from], text: line.text.slice(from, to)});
          }
          from = to;
        }
        if (runs.length === 0) runs.push({kind: 'o', text: ''});
      });
      const view = $('console');
      view.replaceChildren(...runs.map((run) => run.kind === 'e' ? element('span', {className: 'err'}, run.text) : run.text));
      $('console-words').textContent = wordsForTheTranscript(view.textContent);
      view.scrollTop = view.scrollHeight;
      return screen;
    },
    // Keeps `run` on the console: what is shown next comes after it.
    keep(run) { this.shown.push([run.transcript, run.pieces, run.transcript.length]); },
    clear() { this.shown = []; $('console').replaceChildren(); $('console-words').textContent = ''; },
  };

  // Asks the question the run stopped at: the transcript up to it, a line typed where the
  // cursor stands (Enter ends it), or the Y and N buttons. Resolves with the line's bytes.
  function ask(run) {
    const screen = consoleView.show(run, run.askedAt);
    const typed = element('input', {type: 'text', id: 'typed', maxLength: 255, autocomplete: 'off',
                                    spellcheck: false, ariaLabel: 'answer'});
    typed.style.width = `${Math.max(2, 80 - screen.column)}ch`;
    $('console').append(typed);
    $('answer').hidden = false;
    // The answer's field and its buttons in sight together: the console's end, then the
    // buttons above it, each scrolled to only as far as it takes.
    typed.focus({preventScroll: true});
    $('console').scrollTop = $('console').scrollHeight;
    $('console').scrollIntoView({block: 'nearest'});
    $('answer').scrollIntoView({block: 'nearest'});
    return new Promise((resolve, reject) => {
      const done = (line) => {
        $('answer').hidden = true;
        typed.remove();
        if (line === null) reject(new Stopped()); else resolve(encodeLoosely(line));
      };
      typed.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') { event.preventDefault(); done(typed.value); }
      });
      $('answer-yes').onclick = () => done('Y');
      $('answer-no').onclick = () => done('N');
      $('answer-cancel').onclick = () => done(null);
    });
  }
  class Stopped extends Error {}

  // --- The files the user gives ---

  const given = {
    files: new Map(),        // key -> {name, file}: picked or dropped
    folder: null,            // the handle of the folder opened
    folderFiles: new Map(),  // key -> {name, file, handle}
  };
  let programs = null;
  let applyJob = null;  // the job over the files given to mendex, while there are any

  // Adds `files` to `map` under their keys; names that code page 437 cannot hold are left out.
  function addFiles(map, files) {
    const left = [];
    for (const file of files) {
      const bytes = encode(file.name);
      if (bytes === null) left.push(file.name); else map.set(keyOf(bytes), {name: file.name, file});
    }
    if (left.length > 0) {
      say(`Left out, as their names hold characters that code page 437 cannot hold: ${left.join(', ')}`);
    }
  }

  function listFiles(list, map) {
    list.replaceChildren(...[...map.values()].map((entry) => element(
        'li', {}, `${entry.name}${entry.givenAs ? ` (given as ${entry.givenAs})` : ''}  (${entry.file.size.toLocaleString('en')} bytes)`)));
  }

  // --- The files a patch file patches, as the page foresees them ---

  // The target names of the patch file's X line, as mendex reads them: the line upper-cased,
  // its names split at each comma, ".EXE" added to a name without a dot. Only a hint, for the
  // page's own words and its offers to take a renamed file; mendex itself decides. The X line
  // comes near the start, so only the first MiB is looked at.
  async function targetsOf(file) {
    const text = decode(new Uint8Array(await file.slice(0, 1 << 20).arrayBuffer()));
    for (const line of text.split(/\r\n|\n|\r/)) {
      if (line[0] === "'" || upper(line[0] ?? '') !== 'X') continue;
      return upper(line.slice(1)).split(',').map((name) => (name.includes('.') ? name : `${name}.EXE`));
    }
    return [];
  }

  // A browser names a second download of KLINK.EXE "KLINK (1).EXE" (or "KLINK(1).EXE"): the
  // name it stands for, or null.
  function nameBeforeCopy(name) {
    const found = /^(.+?) ?\(\d+\)(\.[^.]*)?$/.exec(name);
    return found ? found[1] + (found[2] ?? '') : null;
  }

  // What the page says of the files given against the patch file's targets: the targets not
  // given, those given empty, and the files whose names a browser made of a target's.
  function targetNotes(targets, entries) {
    const byName = new Map([...entries].map(([key, entry]) => [upper(entry.name), [key, entry]]));
    const notes = [];
    const missing = [];
    for (const target of targets) {
      const found = byName.get(target);
      if (found && found[1].file.size > 0) continue;
      missing.push(target);
      if (found) {
        notes.push({text: `${found[1].name} is empty (0 bytes): mendex takes an empty file as missing. ` +
                          'A download that failed or was cut short leaves such a file: give the whole file.'});
        continue;
      }
      for (const [key, entry] of entries) {
        const stands = nameBeforeCopy(entry.name);
        if (stands === null || upper(stands) !== target) continue;
        notes.push(entry.handle
          ? {text: `${entry.name} has the name a browser gives a second download of ${target}: ` +
                   `rename it ${target} in the folder for mendex to find it.`}
          : {text: `${entry.name} has the name a browser gives a second download of ${target}.`,
             offer: {label: `Use it as ${target}`, key, target}});
      }
    }
    return {missing, notes};
  }

  // Shows the notes on the files given, with a button for each renamed file the user may take
  // under its target's name.
  let foreseen = {targets: [], missing: []};
  async function noteTargets(entries, patchEntry) {
    const targets = patchEntry && !/\.EXE$/i.test(patchEntry.name) ? await targetsOf(patchEntry.file) : [];
    const {missing, notes} = targetNotes(targets, entries);
    foreseen = {targets, missing};
    $('name-notes').dataset.noted = 'yes';
    $('name-notes').replaceChildren(...notes.map((note) => {
      const item = element('li', {}, note.text);
      if (note.offer) {
        const use = element('button', {type: 'button', className: 'use-as'}, note.offer.label);
        use.onclick = () => useAs(note.offer.key, note.offer.target);
        item.append(' ', use);
      }
      return item;
    }));
  }
  // Takes the picked file `key` under the name `target`: mendex sees it, and writes it, so.
  function useAs(key, target) {
    const entry = given.files.get(key);
    const bytes = encode(target);
    if (!entry || bytes === null) return;
    given.files.delete(key);
    given.files.set(keyOf(bytes), {name: target, file: entry.file, givenAs: entry.givenAs ?? entry.name});
    filesChanged();
  }

  // The page's words for what the transcript says of a DOS machine: its "default directory"
  // is here the files given, or the folder opened, and there is no program to restart.
  function wordsForTheTranscript(text) {
    if (!/default directory/.test(text)) return '';
    const where = given.folder ? `the folder ${given.folder.name}` : 'the files you gave';
    const which = foreseen.missing.length > 0 ? ` (${foreseen.missing.join(', ')})` : '';
    return `In this page "the default directory" is ${where}, and there is no program to restart: ` +
           `add the missing files${which} ${given.folder ? 'to the folder' : 'beside the patch file'}, ` +
           'then press Run mendex again.';
  }

  // The files mendex runs on: the folder's, with the files picked or dropped in the place of
  // those of their names (so that a patch file from elsewhere can be used on the folder); or
  // the files picked and dropped alone.
  function applyEntries() {
    return new Map([...(given.folder ? given.folderFiles : []), ...given.files]);
  }

  // Makes the job over the files given now, and reads the files picked or dropped at once, so
  // that a run finds them in memory; a folder's other files are read when mendex opens them.
  function renewApplyJob() {
    applyJob?.drop();
    const entries = applyEntries();
    applyJob = entries.size > 0 && programs ? new Job(programs, entries) : null;
    const state = $('apply-state');
    delete state.dataset.seconds;
    state.textContent = '';
    if (!applyJob) return;
    const job = applyJob;
    const started = performance.now();
    if (given.files.size > 0) state.textContent = 'Reading the files…';
    // Stopped, the reading is given up: a run reads each file it opens in any case.
    job.readingGiven = job.read([...given.files.keys()]).then(() => {
      if (job !== applyJob || given.files.size === 0) return;
      const seconds = (performance.now() - started) / 1000;
      state.textContent = `Files read in ${seconds.toFixed(2)} s.`;
      state.dataset.seconds = seconds;
    }, (error) => {
      if (job === applyJob) state.textContent = error instanceof Stopped ? 'Reading stopped.' : `The files could not be read: ${error.message}`;
    });
  }

  function refreshApply() {
    const entries = applyEntries();
    listFiles($('apply-list'), entries);
    const choice = $('patch-choice');
    const before = choice.value;
    choice.replaceChildren(...[...entries].map(([key, entry]) => element('option', {value: key}, entry.name)));
    const keys = [...entries.keys()];
    choice.value = keys.includes(before) ? before
        : keys.find((key) => /\.PAT$/i.test(key)) ?? keys.find((key) => !/\.EXE$/i.test(key)) ?? keys[0] ?? '';
    showAllOrNothingChoice();
    $('folder-row').hidden = !given.folder;
    $('folder-state').textContent = given.folder ? `Folder ${given.folder.name}: its files are changed in place.` : '';
    $('apply-mode-note').textContent = given.folder
      ? 'mendex changes the files of the folder in place, after its checks, as it does on disk.'
      : 'The patched files are offered for download; the files you gave stay as they are.';
    showPatchText(entries.get(choice.value)).catch(() => {});
    delete $('name-notes').dataset.noted;
    noteTargets(entries, entries.get(choice.value)).catch(() => {});
  }

  function filesChanged() {
    renewApplyJob();
    refreshApply();
  }

  // Opens `handle`, a folder the user picked (or any directory handle of the same kind), as
  // the folder whose files mendex changes in place. `again` lists it anew as it stands now,
  // keeping the files picked for it.
  async function useFolder(handle, {again = false} = {}) {
    const files = new Map();
    const left = [];
    for await (const [name, entry] of handle.entries()) {
      if (entry.kind !== 'file') continue;
      const bytes = encode(name);
      if (bytes === null) { left.push(name); continue; }
      files.set(keyOf(bytes), {name, file: await entry.getFile(), handle: entry});
    }
    given.folder = handle;
    given.folderFiles = files;
    if (!again) given.files.clear();
    filesChanged();
    if (left.length > 0) say(`Left out, as their names hold characters that code page 437 cannot hold: ${left.join(', ')}`);
  }

  // --- Results ---

  let objectUrls = [];
  function forgetDownloads() {
    for (const url of objectUrls) URL.revokeObjectURL(url);
    objectUrls = [];
  }
  function downloadLink(blob, name, label, className = 'download') {
    const url = URL.createObjectURL(blob);
    objectUrls.push(url);
    return element('a', {href: url, download: name, className}, label);
  }

  function say(...lines) {
    $('results').append(...lines.map((line) => element('p', {}, line)));
  }

  function commandLine(program, args) {
    return [program, ...args.map((arg) => {
      const text = decode(arg);
      return /[\s"'\\$`]/.test(text) || text === '' ? `'${text.replace(/'/g, `'\\''`)}'` : text;
    })].join(' ');
  }

  function endOf(status) {
    return status === 0 ? 'complete' : status === -1 ? 'the program failed unexpectedly' : `exit status ${status}`;
  }

  // The transcript as a file: standard output and standard error in the order written, as a
  // terminal shows them together.
  function transcriptLink(run, name) {
    const link = downloadLink(new Blob([run.transcript]), name, 'Save the transcript');
    link.id = 'transcript';
    return link;
  }

  // Writes what a run left into the folder, after checking that each file the run read is
  // still as it was read: new files first (a backup copy before its original changes), then
  // the changed ones. Returns lines that tell what was done.
  async function writeBack(changes, entries) {
    const told = [];
    const order = {created: 0, changed: 1, deleted: 2};
    for (const change of [...changes].sort((a, b) => order[a.kind] - order[b.kind])) {
      const name = decode(bytesOfKey(change.key));
      try {
        if (change.kind === 'created') {
          if (await exists(given.folder, name)) throw new Error('a file of that name has appeared meanwhile');
          await writeWhole(await given.folder.getFileHandle(name, {create: true}), change.contents);
          told.push(`${name}: created`);
          continue;
        }
        const entry = entries.get(change.key);
        if (!entry?.handle) throw new Error('it is not a file of the folder');
        const now = await entry.handle.getFile();
        if (now.size !== entry.file.size || now.lastModified !== entry.file.lastModified) {
          throw new Error('it has changed since mendex read it; run mendex again');
        }
        if (change.kind === 'deleted') {
          await given.folder.removeEntry(name);
          told.push(`${name}: deleted`);
        } else {
          await writeWhole(entry.handle, change.contents);
          told.push(`${name}: changed in place`);
        }
      } catch (error) {
        told.push(`${name}: NOT written: ${error.message}`);
      }
    }
    return told;
  }
  async function exists(folder, name) {
    try {
      await folder.getFileHandle(name);
      return true;
    } catch (error) {
      return false;
    }
  }
  // The file takes the new bytes all at once when the writer closes: every block of the run
  // is whole in it, or the file is as it was.
  async function writeWhole(handle, blob) {
    const writer = await handle.createWritable();
    try {
      await writer.write(blob);
      await writer.close();
    } catch (error) {
      await writer.abort().catch(() => {});
      throw error;
    }
  }

  async function mayWriteFolder() {
    const folder = given.folder;
    if (!folder.queryPermission) return true;
    if (await folder.queryPermission({mode: 'readwrite'}) === 'granted') return true;
    return await folder.requestPermission({mode: 'readwrite'}) === 'granted';
  }

  // --- The report of --check, beside the patch file's text ---

  // A long list of lines in a box, of which only those in sight are made into elements: a
  // patch file or a report of a million lines costs what a screenful costs.
  class LineList {
    constructor(box) {
      this.box = box;
      this.lines = [];
      this.make = null;
      this.marked = 0;  // the line (from 1) marked, or none
      this.spacer = element('div', {className: 'spacer'});
      this.window = element('div', {className: 'window'});
      box.replaceChildren(this.spacer, this.window);
      box.addEventListener('scroll', () => this.draw());
    }
    // Shows `lines`, each made into an element by `make(text, number)`.
    show(lines, make) {
      this.lines = lines;
      this.make = make;
      this.marked = 0;
      this.box.scrollTop = 0;
      this.draw();
    }
    get lineHeight() {
      if (!this.height) {
        const probe = element('div', {className: 'line'}, 'X');
        this.window.append(probe);
        this.height = probe.getBoundingClientRect().height || 18;
        probe.remove();
      }
      return this.height;
    }
    draw() {
      const height = this.lineHeight;
      const first = Math.max(0, Math.floor(this.box.scrollTop / height) - 20);
      const count = Math.ceil((this.box.clientHeight || 600) / height) + 40;
      this.spacer.style.height = `${this.lines.length * height}px`;
      this.window.style.top = `${first * height}px`;
      this.window.replaceChildren(...this.lines.slice(first, first + count).map((text, i) => {
        const line = this.make(text, first + i + 1);
        if (first + i + 1 === this.marked) line.classList.add('marked');
        return line;
      }));
    }
    mark(number) {
      this.marked = number;
      const height = this.lineHeight;
      this.box.scrollTop = Math.max(0, (number - 1) * height - (this.box.clientHeight - height) / 2);
      this.draw();
    }
  }
  let patchView = null;
  let reportView = null;

  // The lines of a patch file as an editor counts them: a line feed, or a carriage return
  // without a line feed after it, ends one; nothing after the last line end is no line.
  function patchLines(bytes) {
    const lines = decode(bytes).replace(/[\t\x07]/g, ' ').split(/\r\n|\n|\r/);
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    return lines;
  }
  async function showPatchText(entry) {
    if (!entry) { $('patch-box').hidden = true; return; }
    const bytes = new Uint8Array(await entry.file.arrayBuffer());
    $('patch-title').textContent = entry.name;
    $('patch-box').hidden = false;
    patchView.show(patchLines(bytes), (text, number) => element(
        'div', {className: 'line', id: `line-${number}`}, element('span', {className: 'number'}, String(number)), text));
  }
  // The report's lines; those that name a line of the patch file ("FIX.PAT:9: ...") link to it.
  function showReport(transcript, patchName) {
    const prefix = `${patchName}:`;
    $('report-box').hidden = false;
    reportView.show(decode(transcript).split('\n').filter((l) => l !== ''), (text) => {
      const found = text.startsWith(prefix) ? /^(\d+):/.exec(text.slice(prefix.length)) : null;
      if (!found) return element('div', {className: 'line'}, text);
      const number = Number(found[1]);
      const link = element('a', {href: `#line-${number}`, className: 'report-line'}, text);
      link.addEventListener('click', (event) => { event.preventDefault(); patchView.mark(number); });
      return element('div', {className: 'line'}, link);
    });
  }

  // --- Progress ---

  // The bar of what the programs are at (reading the files, running, checking) with Stop,
  // which ends the work at once: shown for as long as the worker works.
  const progressView = {
    label: 'Working',
    begin(label) { this.label = label; },
    show(progress) {
      $('progress-row').hidden = progress === null;
      if (progress === null) return;
      const {phase, done, total} = progress;
      const bar = $('progress');
      if (total > 0) bar.value = done / total; else bar.removeAttribute('value');
      $('progress-label').textContent = `${phase === 'reading' ? 'Reading the files' : this.label}…`;
      $('progress-percent').textContent = total > 0 ? `${Math.floor((100 * done) / total)} %` : '';
    },
  };

  // --- The jobs ---

  let busy = false;
  async function job(work) {
    if (busy) return;
    busy = true;
    document.body.dataset.busy = 'yes';
    for (const id of ['run', 'preview', 'make-run']) $(id).disabled = true;
    forgetDownloads();
    $('results').replaceChildren();
    tellOutcome('');
    $('report-box').hidden = true;
    consoleView.clear();
    try {
      await work();
    } catch (error) {
      say(error instanceof Stopped ? 'Stopped: the run was given up, and nothing was written.'
                                   : `The page failed: ${error.message}`);
    } finally {
      progressView.begin('Working');
      busy = false;
      document.body.dataset.busy = 'no';
      for (const id of ['run', 'preview', 'make-run']) $(id).disabled = false;
    }
  }

  const patchArgumentKey = () => keyOf(patchArgument());
  function patchArgument() {
    const key = $('patch-choice').value;
    if (!key || !applyJob) throw new Error('give a patch file first');
    return bytesOfKey(key);
  }

  function mendexArguments() {
    const args = [];
    if ($('opt-dry-run').checked) args.push(encode('--dry-run'));
    if ($('opt-backup').checked) args.push(encode('--backup'));
    if ($('opt-verbose').checked) args.push(encode('--verbose'));
    if (allOrNothing()) args.push(encode('--all-or-nothing'));
    args.push(encode('--'), patchArgument());
    return args;
  }

  // Whether the run writes only once it completes. For downloads it always does: a file cut
  // off half patched is of no build at all, and a refused run loses nothing by writing
  // nothing, as the user still has every file given. In a folder it is the user's choice,
  // on by default.
  function allOrNothing() {
    if ($('all-or-nothing-choice').hidden) return false;  // this mendex has no such option
    return given.folder === null || $('opt-all-or-nothing').checked;
  }
  function showAllOrNothingChoice() {
    const box = $('opt-all-or-nothing');
    const inFolder = given.folder !== null;
    box.disabled = !inFolder;
    box.checked = inFolder ? folderAllOrNothing : true;
    $('all-or-nothing-note').textContent = inFolder ? '' : '(always, for downloads)';
  }
  let folderAllOrNothing = true;

  // The page's own words on how a run ended, beside its transcript: what became of the files,
  // and what the user may do next. The transcript says why, in the program's words.
  function outcomeOf(status, {inPlace, dryRun, changed}) {
    if (status === 0) {
      if (dryRun) return 'Dry run complete: nothing was written.';
      if (changed === 0) return 'Patch sequence complete: no file needed a change.';
      return inPlace ? 'Patch sequence complete: the files of the folder are changed in place.'
                     : 'Patch sequence complete: the changed files are offered for download below.';
    }
    if (status < 0) return 'The program failed unexpectedly: nothing was written.';
    const why = status === 2 ? 'mendex stopped at a numbered error (see its last lines): the patch file may be mistyped or cut short.'
                             : 'mendex stopped before the end of the patch sequence; its last lines say why.';
    let files;
    if (dryRun) files = 'It was a dry run: nothing was written.';
    else if (!inPlace) files = 'No file is offered: a file is offered only once every block of the run is in it, and the files you gave are as they were.';
    else if (changed === 0) files = 'No file of the folder was changed.';
    else files = 'The blocks written before it stopped are in the files of the folder, as on a disk: they are of neither build now.';
    const next = status === 2 ? 'Check the patch file (Preview shows its errors by line), then run it again.'
                              : 'Give the files the patch file is for (or answer Y where you meant it), and run it again.';
    return `${why} ${files} ${next}`;
  }
  function tellOutcome(text) {
    $('outcome').textContent = text;
  }

  // A folder is listed anew before each run, so that the run reads its files as they are now.
  async function listFolderAgain() {
    if (given.folder) await useFolder(given.folder, {again: true});
  }

  async function runMendex() {
    const started = performance.now();
    await listFolderAgain();
    const args = mendexArguments();
    const inPlace = given.folder !== null && !$('opt-dry-run').checked;
    if (inPlace && !await mayWriteFolder()) throw new Error('the browser may not write into the folder');
    const work = applyJob;
    progressView.begin('Running mendex');
    await holding(work, async () => {
      await work.readingGiven;
      const run = await runToEnd(work, 'mendex', args, ask, patchArgumentKey());
      consoleView.show(run);
      // A run that broke off (a fault of the programs, never a refusal) leaves nothing to
      // use; nor, for downloads, does one that did not complete, whichever mendex this is.
      const changes = run.status < 0 || (!inPlace && run.status !== 0) ? [] : run.changes;
      const results = [element('p', {}, `${commandLine('mendex', args)}: ${endOf(run.status)}. `,
                               transcriptLink(run, 'mendex-transcript.txt'))];
      if (inPlace) {
        results.push(element('ul', {}, ...(await writeBack(changes, work.entries)).map((line) => element('li', {}, line))));
        if (changes.length === 0) results.push(element('p', {}, 'No file of the folder changed.'));
      } else if (changes.length === 0) {
        results.push(element('p', {}, $('opt-dry-run').checked ? 'Dry run: nothing was written.' : 'No file changed.'));
      } else {
        results.push(element('ul', {}, ...changes.map((change) => {
          const name = decode(bytesOfKey(change.key));
          return element('li', {}, change.kind === 'deleted' ? `${name}: deleted by the run`
              : downloadLink(change.contents, name, `Download ${name} (${change.kind})`, 'result'));
        })));
      }
      tellOutcome(outcomeOf(run.status, {inPlace, dryRun: $('opt-dry-run').checked, changed: changes.length}));
      const took = (performance.now() - started) / 1000;
      results.push(element('p', {className: 'note', id: 'took', dataset: {seconds: took}}, `Took ${took.toFixed(3)} s.`));
      $('results').append(...results);
    });
    if (inPlace) await useFolder(given.folder, {again: true});  // as the folder now stands
  }

  async function preview() {
    await listFolderAgain();
    const patch = patchArgument();
    const args = [encode('--check'), patch];
    const work = applyJob;
    progressView.begin('Checking the patch file');
    await holding(work, async () => {
      await work.readingGiven;
      const run = await runToEnd(work, 'make', args, ask, keyOf(patch));
      consoleView.show(run);
      showReport(run.transcript, decode(patch));
      say(`${commandLine('mendex-make', args)}: ${run.status === 0 ? 'checked' : endOf(run.status)}.`);
      tellOutcome(previewWords(run));
    });
  }

  // The preview's outcome: the report's own last line, and where targets are missing what the
  // run would meet, in the page's words.
  function previewWords(run) {
    const lines = decode(run.transcript).split('\n').filter((line) => line !== '');
    const summary = lines.length > 0 ? lines[lines.length - 1] : '';
    const {targets, missing} = foreseen;
    if (run.status !== 0 || missing.length === 0) return summary;
    const none = missing.length === targets.length;
    return `${summary}. But ${none ? 'none' : 'not all'} of the files it patches (${missing.join(', ')}) ` +
           `${none ? 'is' : 'are'} among the files given: Run mendex would ${none ? 'stop there' : 'ask whether to go on without them'}. ` +
           'Give them, then preview again.';
  }

  const make = {originals: new Map(), fixed: new Map()};

  // Pairs each original with the fixed file of its name, or the only original with the only
  // fixed file.
  function makePairs() {
    const originals = [...make.originals.values()];
    const fixed = [...make.fixed.values()];
    if (originals.length === 0 || fixed.length === 0) throw new Error('give an original and a fixed file');
    if (originals.length === 1 && fixed.length === 1) return [[originals[0], fixed[0]]];
    return originals.map((original) => {
      const partner = fixed.find((f) => upper(f.name) === upper(original.name));
      if (!partner) throw new Error(`no fixed file has the name of ${original.name}`);
      return [original, partner];
    });
  }

  function makeArguments(output) {
    const args = [];
    for (const [option, value] of [['--versions=', $('make-versions').value], ['--comment=', $('make-comment').value]]) {
      if (value === '') continue;
      const bytes = encode(option + value);
      if (bytes === null) throw new Error(`the ${option.slice(2, -1)} hold a character that code page 437 cannot hold`);
      args.push(bytes);
    }
    if ($('make-no-signature').checked) args.push(encode('--no-signature'));
    args.push(encode('--output'), output, encode('--'));
    return args;
  }

  // Makes a patch file of the originals (beside it, under their names) and the fixed files (in
  // a folder of their own, "fixed"), offers it, and checks it beside the originals.
  async function makePatch() {
    const pairs = makePairs();
    const output = encode($('make-output').value.trim() || $('make-output').placeholder);
    if (output === null) throw new Error('the patch file name holds a character that code page 437 cannot hold');
    const args = makeArguments(output);
    const entries = new Map();
    for (const [original, fixed] of pairs) {
      const originalKey = keyOf(encode(original.name));
      const fixedKey = 'fixed/' + keyOf(encode(fixed.name));
      entries.set(originalKey, original);
      entries.set(fixedKey, fixed);
      args.push(bytesOfKey(originalKey), bytesOfKey(fixedKey));
    }
    const work = new Job(programs, entries);
    let made = null;
    progressView.begin('Making the patch file');
    await holding(work, async () => {
      await work.read([...entries.keys()]);
      const run = await runToEnd(work, 'make', args, ask);
      consoleView.show(run);
      consoleView.keep(run);
      made = run.changes.find((change) => change.key === keyOf(output) && change.kind === 'created');
      say(`${commandLine('mendex-make', args)}: ${endOf(run.status)}.`);
    });
    work.drop();
    if (!made) return;
    const name = decode(output);
    $('results').append(element('p', {}, downloadLink(made.contents, name, `Download ${name}`, 'result')));
    const originals = [...entries].filter(([key]) => !key.startsWith('fixed/'));
    await checkPatch(new Map([...originals, [keyOf(output), {name, file: made.contents}]]), output);
  }

  // Shows --check of the patch file `patch` among `entries`, and its text beside the report.
  async function checkPatch(entries, patch) {
    const work = new Job(programs, entries);
    progressView.begin('Checking the patch file');
    await holding(work, async () => {
      await work.read([...entries.keys()]);
      const args = [encode('--check'), patch];
      const run = await runToEnd(work, 'make', args, ask, keyOf(patch));
      consoleView.show(run);
      showReport(run.transcript, decode(patch));
      say(`${commandLine('mendex-make', args)}: ${endOf(run.status)}.`);
    });
    work.drop();
    await showPatchText(entries.get(keyOf(patch)));
  }

  // Whether mendex takes `option`: its usage lists it.
  const mendexTakes = (option) => programs.help.includes(option);

  // --- Wiring ---

  function dropZone(zone, onFiles) {
    zone.addEventListener('dragover', (event) => { event.preventDefault(); zone.classList.add('over'); });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      onFiles([...event.dataTransfer.files]);
    });
  }

  function wire() {
    const addApply = (files) => { addFiles(given.files, files); filesChanged(); };
    $('apply-files').addEventListener('change', (event) => { addApply([...event.target.files]); event.target.value = ''; });
    dropZone($('apply-drop'), addApply);
    $('apply-clear').onclick = () => { given.files.clear(); filesChanged(); };
    $('patch-choice').addEventListener('change', () => refreshApply());
    $('opt-all-or-nothing').addEventListener('change', (event) => {
      if (given.folder) folderAllOrNothing = event.target.checked;
    });
    if (typeof window.showDirectoryPicker === 'function') {
      $('folder-choice').hidden = false;
      $('open-folder').onclick = async () => {
        try {
          await useFolder(await window.showDirectoryPicker({mode: 'readwrite', id: 'mendex'}));
        } catch (error) {
          if (error.name !== 'AbortError') say(`The folder could not be opened: ${error.message}`);
        }
      };
    }
    $('close-folder').onclick = () => { given.folder = null; given.folderFiles = new Map(); filesChanged(); };
    $('run').onclick = () => job(runMendex);
    $('preview').onclick = () => job(preview);

    const addMake = (map, list) => (files) => {
      addFiles(map, files);
      listFiles(list, map);
      const first = [...make.originals.values()][0];
      if (first) $('make-output').placeholder = first.name.replace(/\.[^.]*$/, '').toUpperCase() + '.PAT';
    };
    const originals = addMake(make.originals, $('make-original-list'));
    const fixed = addMake(make.fixed, $('make-fixed-list'));
    $('make-originals').addEventListener('change', (event) => { make.originals.clear(); originals([...event.target.files]); });
    $('make-fixed').addEventListener('change', (event) => { make.fixed.clear(); fixed([...event.target.files]); });
    dropZone($('make-drop-original'), originals);
    dropZone($('make-drop-fixed'), fixed);
    $('make-run').onclick = () => job(makePatch);
    $('stop').onclick = () => programs?.stop().catch((error) => say(`The programs could not be started again: ${error.message}`));
  }

  async function start() {
    patchView = new LineList($('patch-text'));
    reportView = new LineList($('report'));
    wire();
    for (const id of ['run', 'preview', 'make-run']) $(id).disabled = true;
    try {
      programs = await Programs.load();
    } catch (error) {
      $('load-state').textContent = `The programs could not be loaded: ${error.message ?? error}`;
      return;
    }
    programs.onProgress = (progress) => progressView.show(progress);
    // From here on the page connects to nothing, not even to where it came from.
    document.head.append(element('meta', {httpEquiv: 'Content-Security-Policy', content: "connect-src 'none'"}));
    $('all-or-nothing-choice').hidden = !mendexTakes('--all-or-nothing');
    for (const id of ['run', 'preview', 'make-run']) $(id).disabled = false;
    filesChanged();
    $('load-state').textContent = 'Ready.';
    document.body.dataset.ready = 'yes';
  }

  // What a test drives the page by, beside its buttons: a folder handle to open as if picked.
  window.mendexPage = {useFolder};
  start();
})();
