// The page's script. It hands the files the user gives to mendex and mendex-make (built for
// WebAssembly, mendex.wasm, and run in a worker: web/worker.js), runs them, shows what they
// print in a console of code page 437 and asks their questions there, and then offers the
// files they changed for download, or writes them back into the folder the user opened, with
// the checksums of what was given and written (a worker of their own: web/checksums.js).
// Whatever takes long is done in the workers or here in slices, so that the page answers
// throughout. No request is made once the programs are loaded, and nothing is stored: every
// byte lives in this tab.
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
      const sources = self.mendexWorkerSources;
      delete self.mendexWorkerSources;
      checksums = new ChecksumWorker(sources.checksums);
      const programs = new Programs(bytes, sources.programs);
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

  // The checksums of the files given and written, worked out in a worker of their own (its
  // text from mendex-worker.js too), so that they hold up neither the page nor a run. Each
  // Blob's are worked out once.
  class ChecksumWorker {
    constructor(source) {
      this.worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
      this.pending = new Map();
      this.nextId = 1;
      this.known = new WeakMap();  // Blob -> the promise of its checksums
      this.worker.onmessage = ({data}) => {
        const waiting = this.pending.get(data.id);
        this.pending.delete(data.id);
        if (data.error) waiting.reject(new Error(data.error)); else waiting.resolve(data.sums);
      };
    }
    of(blob) {
      if (!this.known.has(blob)) {
        this.known.set(blob, new Promise((resolve, reject) => {
          const id = this.nextId++;
          this.pending.set(id, {resolve, reject});
          this.worker.postMessage({id, blob});
        }));
      }
      return this.known.get(blob);
    }
  }
  let checksums = null;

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

  // --- Long work in slices, so that the page never stops answering ---

  // Resolves in a task of its own, after whatever the page has to do meanwhile (a frame to
  // draw, a click, a key): long work on the page's side goes slice by slice.
  const nextTask = (() => {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => waiting.shift()();
    return () => new Promise((resolve) => { waiting.push(resolve); channel.port2.postMessage(0); });
  })();
  // A pause to be awaited often in a long loop: it lets the page answer once a slice has run
  // for some 10 ms, well under the 50 ms that a user feels as a hitch.
  function slices() {
    let since = performance.now();
    return async () => {
      if (performance.now() - since < 10) return;
      await nextTask();
      since = performance.now();
    };
  }

  // A list of numbers that grows: the starts of lines, of rows; in an array of `Type`.
  class Numbers {
    constructor(Type = Float64Array) { this.values = new Type(1024); this.length = 0; }
    push(value) {
      if (this.length === this.values.length) {
        const more = new this.values.constructor(this.values.length * 2);
        more.set(this.values);
        this.values = more;
      }
      this.values[this.length++] = value;
    }
  }

  // --- The console ---

  // An 80-column console as the programs' output lands on it: a line feed goes to the start
  // of the next line, a carriage return to the start of this one, a tab to the next column
  // of eight, the bell sounds nothing, and every other byte is its glyph. A character past the
  // 80th column goes on the next line; a line feed right after the 80th makes no empty line.
  //
  // A run may print millions of lines, so a row is kept as where its bytes stand in the
  // transcript, as long as it is one stretch of them from one stream; only a row that is not
  // (a carriage return wrote over it, a tab padded it, both streams are in it) is kept as its
  // text, with a letter for each character's stream ('o' or 'e').
  class Screen {
    constructor(bytes) {
      this.bytes = bytes;
      this.starts = new Numbers(Uint32Array);  // of each row's stretch (a transcript is under 4 GiB)
      this.lengths = new Numbers(Uint8Array);  // at most 80
      this.errors = new Numbers(Uint8Array);   // 1 where the stretch is standard error's
      this.texts = new Map();       // row -> {text, kinds}, for a row that is no stretch
      this.column = 0;
      this.pendingWrap = false;
      this.newRow(0);
    }
    get count() { return this.starts.length; }
    newRow(at) {
      this.starts.push(at);
      this.lengths.push(0);
      this.errors.push(0);
      this.column = 0;
      this.pendingWrap = false;
    }
    // The row `row` as text and streams.
    row(row) {
      const held = this.texts.get(row);
      if (held) return held;
      const start = this.starts.values[row];
      const length = this.lengths.values[row];
      return {text: decode(this.bytes.subarray(start, start + length)), kinds: (this.errors.values[row] ? 'e' : 'o').repeat(length)};
    }
    // The current row, as text from now on.
    asText() {
      const row = this.count - 1;
      if (!this.texts.has(row)) this.texts.set(row, this.row(row));
      return this.texts.get(row);
    }
    put(at, kind) {
      if (this.pendingWrap) this.newRow(at);
      const row = this.count - 1;
      const length = this.lengths.values[row];
      if (!this.texts.has(row) && this.column === length &&
          (length === 0 || (this.starts.values[row] + length === at && this.errors.values[row] === kind))) {
        if (length === 0) {
          this.starts.values[row] = at;
          this.errors.values[row] = kind;
        }
        this.lengths.values[row] = length + 1;
      } else {
        const line = this.asText();
        const glyph = kGlyphs[this.bytes[at]];
        const letter = kind ? 'e' : 'o';
        line.text = line.text.slice(0, this.column) + glyph + line.text.slice(this.column + 1);
        line.kinds = line.kinds.slice(0, this.column) + letter + line.kinds.slice(this.column + 1);
      }
      if (++this.column === 80) this.pendingWrap = true;
    }
    tab(kind) {
      if (this.pendingWrap) return;
      const to = Math.min(79, (Math.floor(this.column / 8) + 1) * 8);
      const row = this.count - 1;
      const length = this.texts.has(row) ? this.texts.get(row).text.length : this.lengths.values[row];
      if (to > length) {
        const line = this.asText();
        line.text = line.text.padEnd(to);
        line.kinds = line.kinds.padEnd(to, kind ? 'e' : 'o');
      }
      this.column = to;
    }
    // Lays out bytes `from` to `to` of the transcript, of standard error where `isError`.
    write(from, to, isError) {
      const kind = isError ? 1 : 0;
      const bytes = this.bytes;
      for (let at = from; at < to; ++at) {
        const byte = bytes[at];
        if (byte === 10) this.newRow(at + 1);
        else if (byte === 13) { this.column = 0; this.pendingWrap = false; }
        else if (byte === 9) this.tab(kind);
        else if (byte !== 7) this.put(at, kind);
      }
    }
    // Lays out the transcript up to `stop`, its `pieces` telling standard error's bytes, a
    // quarter of a MiB at a time with pauses between.
    async layOut(pieces, stop) {
      const pause = slices();
      let start = 0;
      for (const piece of pieces) {
        const end = Math.min(piece.end, stop);
        for (let at = start; at < end; at += 1 << 18) {
          this.write(at, Math.min(end, at + (1 << 18)), piece.error);
          await pause();
        }
        start = piece.end;
        if (start >= stop) break;
      }
      return this;
    }
  }

  // Some text of a transcript as console rows: a span for standard error's, plain text for
  // standard output's, as few nodes as the streams take turns.
  function rowNodes({text, kinds}) {
    const nodes = [];
    for (let from = 0; from < text.length;) {
      let to = from + 1;
      while (to < text.length && kinds[to] === kinds[from]) ++to;
      const piece = text.slice(from, to);
      nodes.push(kinds[from] === 'e' ? element('span', {className: 'err'}, piece) : piece);
      from = to;
    }
    return nodes;
  }

  // Where `needle` (ASCII) stands in the first or the last 256 KiB of `bytes`: where the
  // transcript speaks of a DOS machine, at its X line or at its end.
  function mentions(bytes, needle) {
    const ends = bytes.length <= 1 << 19 ? [bytes] : [bytes.subarray(0, 1 << 18), bytes.subarray(bytes.length - (1 << 18))];
    return ends.some((part) => decode(part).includes(needle));
  }

  const consoleView = {
    kept: [],  // [transcript, pieces] of the runs kept on the console, one after the other
    screen: null,
    typed: null,  // the answer's field, while a question waits
    // Shows the transcript of `run` up to `end`, after the runs kept before it in this job;
    // the console scrolls to its end. Resolves with the screen.
    async show(run, end = run.transcript.length) {
      let bytes = run.transcript.subarray(0, end);
      let pieces = run.pieces;
      if (this.kept.length > 0) {  // a few short runs: made one transcript
        const all = [...this.kept, [bytes, pieces]];
        bytes = new Uint8Array(all.reduce((sum, [b]) => sum + b.length, 0));
        pieces = [];
        let at = 0;
        for (const [b, p] of all) {
          bytes.set(b, at);
          pieces.push(...p.map((piece) => ({error: piece.error, end: Math.min(piece.end, b.length) + at})));
          at += b.length;
        }
      }
      const screen = await new Screen(bytes).layOut(pieces, bytes.length);
      this.screen = screen;
      consoleList.show({count: screen.count, lines: (from, to) => {
        const rows = [];
        for (let row = from; row < to; ++row) rows.push(screen.row(row));
        return rows;
      }}, (row) => rowNodes(row), {atEnd: true});
      $('console-words').textContent = mentions(bytes, 'default directory') ? wordsForTheTranscript() : '';
      return screen;
    },
    // Keeps `run` on the console: what is shown next comes after it.
    keep(run) { this.kept.push([run.transcript, run.pieces]); },
    clear() {
      this.kept = [];
      this.screen = null;
      consoleList.show({count: 0, lines: () => []}, rowNodes);
      $('console-words').textContent = '';
    },
  };

  // Asks the question the run stopped at: the transcript up to it, a line typed where the
  // cursor stands (Enter ends it), or the Y and N buttons. Resolves with the line's bytes.
  async function ask(run) {
    const screen = await consoleView.show(run, run.askedAt);
    const typed = element('input', {type: 'text', id: 'typed', maxLength: 255, autocomplete: 'off',
                                    spellcheck: false, ariaLabel: 'answer'});
    typed.style.width = `${Math.max(2, 80 - screen.column)}ch`;
    consoleList.trailer = typed;  // at the end of the last row, drawn or drawn again
    await consoleList.draw();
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
        consoleList.trailer = null;
        typed.remove();
        $('console').scrollLeft = 0;  // on a narrow screen the field had scrolled it sideways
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
  // What the user has yet to do before a job can run: told as it is, not as a failure.
  class NotYet extends Error {}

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
  function wordsForTheTranscript() {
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

  const kProgramName = /\.(EXE|COM|DLL|OVL|BIN|SYS|ORIG)$/i;

  function refreshApply() {
    const entries = applyEntries();
    listFiles($('apply-list'), entries);
    const choice = $('patch-choice');
    const before = choice.value;
    // An EXE file (or another program's) is never taken as the patch file of itself: with
    // none but those, the choice waits for the patch file.
    choice.replaceChildren(element('option', {value: ''}, '(give the patch file)'),
                           ...[...entries].map(([key, entry]) => element('option', {value: key}, entry.name)));
    const keys = [...entries.keys()];
    choice.value = keys.includes(before) ? before
        : keys.find((key) => /\.PAT$/i.test(key)) ?? keys.find((key) => !kProgramName.test(key)) ?? '';
    showAllOrNothingChoice();
    showBackupChoice();
    $('folder-row').hidden = !given.folder;
    $('folder-state').textContent = given.folder ? `Folder ${given.folder.name}: its files are changed in place.` : '';
    $('apply-mode-note').textContent = given.folder
      ? 'mendex changes the files of the folder in place, after its checks, as it does on disk.'
      : 'The patched files are offered for download; the files you gave stay as they are.';
    showPatchText(entries.get(choice.value)).catch(() => {});
    showCheckChoices(entries);
    $('reverse-output').placeholder = undoName(entries.get(choice.value)?.name ?? 'FIX.PAT');
    delete $('name-notes').dataset.noted;
    noteTargets(entries, entries.get(choice.value)).catch(() => {});
  }

  function filesChanged() {
    renewApplyJob();
    refreshApply();
    checksumView.set('apply', [...given.files.values()].map((entry) => ({name: entry.name, what: 'given', blob: entry.file})));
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

  // --- Checksums ---

  // The checksums of each file given and each file written, in groups ('apply', 'make': the
  // files given there; 'written': what the last job wrote), each with a button that copies
  // them, as a published list gives them.
  const kSums = [['crc32', 'CRC32'], ['md5', 'MD5'], ['sha1', 'SHA-1'], ['sha256', 'SHA-256']];
  const checksumView = {
    groups: new Map(),  // group -> [{name, what, blob}]
    set(group, items) {
      this.groups.set(group, items);
      this.draw();
    },
    draw() {
      const items = ['written', 'apply', 'make'].flatMap((group) => this.groups.get(group) ?? []);
      $('checksums').hidden = items.length === 0;
      $('checksum-list').replaceChildren(...items.map((item) => this.block(item)));
    },
    block({name, what, blob}) {
      const values = kSums.map(([key]) => element('code', {dataset: {sum: key}}, '…'));
      const copy = element('button', {type: 'button', className: 'copy', disabled: true}, 'Copy');
      const block = element('div', {className: 'sums', dataset: {name, what}},
          element('h3', {}, `${name} `, element('span', {className: 'note'}, `${what}, ${blob.size.toLocaleString('en')} bytes`), ' ', copy),
          element('dl', {}, ...kSums.flatMap(([, label], i) => [element('dt', {}, label), element('dd', {}, values[i])])));
      checksums.of(blob).then((sums) => {
        kSums.forEach(([key], i) => { values[i].textContent = sums[key]; });
        block.dataset.done = 'yes';
        copy.disabled = false;
        copy.onclick = () => copyText(copy, [name, ...kSums.map(([key, label]) => `${label.padEnd(8)}${sums[key]}`)].join('\n'));
      }, (error) => { values[0].textContent = `not worked out: ${error.message}`; });
      return block;
    },
  };

  // Copies `text`, by the clipboard where the browser lets the page write it, else by the
  // selection; the button says it has.
  async function copyText(button, text) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      const area = element('textarea', {value: text, readOnly: true});
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    button.textContent = 'Copied';
    setTimeout(() => { button.textContent = 'Copy'; }, 2000);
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
    const link = downloadLink(run.transcriptFile, name, 'Save the transcript');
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

  // A long list of lines in a box, of which only those in sight and some around them are
  // made into elements: a patch file or a report of millions of lines costs what a screenful
  // costs. Each line is there on demand to the last: past the height a browser gives an
  // element (some 33 million pixels) the box's scroll bar stands for the lines in proportion,
  // and "Go to line" takes the box to any line. `source` is {count, lines(from, to)}, the
  // lines themselves or the promise of them; `make(line, number)` makes the nodes of one.
  // Lines are separated by line feeds (in a box of preformatted text) or are blocks.
  const kTallest = 1 << 23;  // pixels: the box's tallest scroll height
  const kAround = 100;       // lines made beyond those in sight, each way
  class LineList {
    constructor(box, {feeds = false} = {}) {
      this.box = box;
      this.feeds = feeds;
      this.source = {count: 0, lines: () => []};
      this.make = () => [];
      this.marked = 0;  // the line (from 1) marked, or none
      this.trailer = null;  // a node after the last line, where it is drawn
      this.drawnRange = [0, 0];
      this.drawing = 0;
      this.spacer = element('div', {className: 'spacer'});
      this.window = element('div', {className: 'window'});
      box.replaceChildren(this.spacer, this.window);
      box.addEventListener('scroll', () => { if (this.needsDrawing()) this.draw(); });
    }
    // Shows the lines of `source`, from the first, or from the last with `atEnd`.
    show(source, make, {atEnd = false} = {}) {
      this.source = source;
      const form = document.querySelector(`form.go-to[data-for="${this.box.id}"]`);
      if (form) {
        form.querySelector('input').max = source.count;
        form.querySelector('.count').textContent = `of ${source.count.toLocaleString('en')}`;
      }
      this.make = make;
      this.marked = 0;
      this.drawnRange = [0, 0];
      this.fit();
      this.box.scrollTop = atEnd ? this.box.scrollHeight : 0;
      return this.draw();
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
    get scaled() { return this.source.count * this.lineHeight > kTallest; }
    fit() { this.spacer.style.height = `${Math.min(this.source.count * this.lineHeight, kTallest)}px`; }
    // The first line in sight, and how many are.
    inSight() {
      const height = this.lineHeight;
      const shown = Math.ceil((this.box.clientHeight || 600) / height);
      if (!this.scaled) return [Math.floor(this.box.scrollTop / height), shown];
      const room = Math.max(1, this.box.scrollHeight - this.box.clientHeight);
      const last = Math.max(0, this.source.count - shown);
      return [Math.min(last, Math.round((this.box.scrollTop / room) * last)), shown];
    }
    needsDrawing() {
      if (this.scaled) return true;
      const [first, shown] = this.inSight();
      const [from, to] = this.drawnRange;
      return first < from + kAround / 2 && from > 0 || first + shown > to - kAround / 2 && to < this.source.count;
    }
    async draw() {
      const drawing = ++this.drawing;
      const [first, shown] = this.inSight();
      // Scaled, the lines are drawn from the top of the box as it is scrolled; else each at
      // its own place, with lines around.
      const from = this.scaled ? first : Math.max(0, first - kAround);
      const to = Math.min(this.source.count, first + shown + (this.scaled ? 0 : kAround));
      const lines = await this.source.lines(from, to);
      if (drawing !== this.drawing) return;  // a later draw is under way
      this.drawnRange = [from, to];
      this.window.style.top = `${this.scaled ? this.box.scrollTop : from * this.lineHeight}px`;
      const nodes = [];
      lines.forEach((line, i) => {
        if (this.feeds && i > 0) nodes.push('\n');
        const made = this.make(line, from + i + 1);
        if (this.feeds) {
          nodes.push(...made);
        } else {
          if (from + i + 1 === this.marked) made.classList.add('marked');
          nodes.push(made);
        }
      });
      if (this.trailer && to === this.source.count) nodes.push(this.trailer);
      this.window.replaceChildren(...nodes);
    }
    // Takes the box to line `number` (from 1), in the middle of it, marked.
    mark(number) {
      this.marked = number;
      const height = this.lineHeight;
      const shown = Math.ceil(this.box.clientHeight / height);
      if (this.scaled) {
        const last = Math.max(1, this.source.count - shown);
        const room = this.box.scrollHeight - this.box.clientHeight;
        this.box.scrollTop = (Math.max(0, number - 1 - Math.floor(shown / 2)) / last) * room;
      } else {
        this.box.scrollTop = Math.max(0, (number - 1) * height - (this.box.clientHeight - height) / 2);
      }
      return this.draw();
    }
  }
  let patchView = null;
  let reportView = null;
  let consoleList = null;

  // The lines of some bytes as an editor counts them: a line feed, or a carriage return
  // without a line feed after it, ends one; nothing after the last line end is no line.
  // Found piece by piece (`add`), the starts of the lines are kept, not the lines.
  class LineStarts {
    // `size` is the most the bytes may come to: below 4 GiB, a start takes 4 bytes, not 8.
    constructor({returns = true, size = 2 ** 53} = {}) {
      this.returns = returns;  // whether a carriage return alone ends a line
      this.starts = new Numbers(size < 2 ** 32 ? Uint32Array : Float64Array);
      this.size = 0;
      this.lastReturn = -2;  // where the last carriage return stood
    }
    add(piece) {
      const offset = this.size;
      if (offset === 0 && piece.length > 0) this.starts.push(0);
      // The next line feed and carriage return, each looked for again only once passed, so
      // that a text of one kind of line end is not searched to its end at every line.
      const next = (byte, from, known) => {
        if (known >= from) return known;
        const found = piece.indexOf(byte, from);
        return found < 0 ? Infinity : found;
      };
      let nextFeed = -1;
      let nextReturn = this.returns ? -1 : Infinity;
      for (let at = 0; at < piece.length;) {
        nextFeed = next(10, at, nextFeed);
        nextReturn = next(13, at, nextReturn);
        const feed = nextFeed === Infinity ? -1 : nextFeed;
        const back = nextReturn === Infinity ? -1 : nextReturn;
        if (feed < 0 && back < 0) break;
        if (back >= 0 && (feed < 0 || back < feed)) {
          if (back + 1 < piece.length && piece[back + 1] === 10) {  // CR LF: the feed ends it
            at = back + 1;
            continue;
          }
          this.lastReturn = offset + back;
          this.starts.push(offset + back + 1);
          at = back + 1;
        } else {
          if (!(feed === 0 && this.lastReturn === offset - 1)) this.starts.push(offset + feed + 1);
          else this.starts.values[this.starts.length - 1] = offset + 1;  // a CR LF split between pieces
          at = feed + 1;
        }
      }
      this.size += piece.length;
    }
    // The number of lines, once every piece is in.
    get count() {
      const n = this.starts.length;
      return n > 0 && this.starts.values[n - 1] === this.size ? n - 1 : n;
    }
    // Where line `index` (from 0) starts and ends, its line end left out.
    range(index) {
      const start = this.starts.values[index];
      const end = index + 1 < this.starts.length ? this.starts.values[index + 1] : this.size;
      return [start, end];
    }
  }
  // A line's text without its line end, tabs and bells as blanks.
  const lineText = (bytes) => {
    let end = bytes.length;
    if (end > 0 && bytes[end - 1] === 10) --end;
    if (end > 0 && bytes[end - 1] === 13) --end;
    return decode(bytes.subarray(0, end)).replace(/[\t\x07]/g, ' ');
  };

  // The lines of a file, found a MiB at a time with pauses between; each line is read
  // from the file when it is shown, so that a file of any size costs only its lines' starts.
  async function fileLines(file, stillWanted) {
    const starts = new LineStarts({size: file.size});
    const pause = slices();
    for (let at = 0; at < file.size; at += 1 << 20) {
      starts.add(new Uint8Array(await file.slice(at, at + (1 << 20)).arrayBuffer()));
      if (!stillWanted()) return null;
      await pause();
    }
    return {
      count: starts.count,
      async lines(from, to) {
        if (to <= from) return [];
        const [start] = starts.range(from);
        const [, end] = starts.range(to - 1);
        const bytes = new Uint8Array(await file.slice(start, end).arrayBuffer());
        const lines = [];
        for (let i = from; i < to; ++i) {
          const [a, b] = starts.range(i);
          lines.push(lineText(bytes.subarray(a - start, b - start)));
        }
        return lines;
      },
    };
  }
  // The lines of bytes in memory (a report), ended by line feeds, found the same way.
  async function bytesLines(bytes) {
    const starts = new LineStarts({returns: false, size: bytes.length});
    const pause = slices();
    for (let at = 0; at < bytes.length; at += 1 << 20) {
      starts.add(bytes.subarray(at, at + (1 << 20)));
      await pause();
    }
    return {
      count: starts.count,
      lines(from, to) {
        const lines = [];
        for (let i = from; i < to; ++i) {
          const [a, b] = starts.range(i);
          lines.push(lineText(bytes.subarray(a, b)));
        }
        return lines;
      },
    };
  }

  // Whether a file is a program or other binary file, not text: an EXE file's "MZ", or a
  // byte 0, in its first 4 KiB.
  async function looksLikeAProgram(file) {
    const head = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
    return (head[0] === 0x4d && head[1] === 0x5a) || head.includes(0);
  }

  let patchShown = 0;  // which showing of a patch text is the latest
  let patchInSight = null;  // the file whose text the patch box shows
  async function showPatchText(entry) {
    const showing = ++patchShown;
    $('patch-kind').textContent = '';
    patchInSight = null;
    if (!entry) { $('patch-box').hidden = true; return; }
    if (await looksLikeAProgram(entry.file)) {
      if (showing !== patchShown) return;
      $('patch-box').hidden = true;
      $('patch-kind').textContent = `${entry.name} is no text but a program (or other binary file): it cannot be a patch file. ` +
                                    'Give the patch file too, and choose it here.';
      return;
    }
    const lines = await fileLines(entry.file, () => showing === patchShown);
    if (lines === null) return;
    $('patch-title').textContent = entry.name;
    $('patch-box').hidden = false;
    patchInSight = entry;
    await patchView.show(lines, (text, number) => element(
        'div', {className: 'line', id: `line-${number}`}, element('span', {className: 'number'}, String(number)), text));
  }
  // Line `number` of the patch file `entry`, marked in the patch box: its text shown there
  // first where another's is.
  async function showLine(entry, number) {
    if (patchInSight?.file !== entry.file) await showPatchText(entry);
    await patchView.mark(number);
  }
  // `text` as a link to line `number` of the patch file `entry`.
  function lineLink(text, entry, number, className) {
    const link = element('a', {href: `#line-${number}`, className}, text);
    link.addEventListener('click', (event) => { event.preventDefault(); showLine(entry, number).catch(() => {}); });
    return link;
  }
  // The patch file of `patches` (its name as the report gives it -> its entry) and the number
  // of the line that a line of the report names ("FIX.PAT:9: ..."), or null.
  function lineNamed(text, patches) {
    for (const [name, entry] of patches) {
      const found = text.startsWith(`${name}:`) ? /^(\d+):/.exec(text.slice(name.length + 1)) : null;
      if (found) return {entry, number: Number(found[1])};
    }
    return null;
  }
  // The report's lines; those that name a line of a patch file of `patches` link to it.
  async function showReport(transcript, patches) {
    $('report-box').hidden = false;
    await reportView.show(await bytesLines(transcript), (text) => {
      const named = lineNamed(text, patches);
      if (!named) return element('div', {className: 'line'}, text);
      return element('div', {className: 'line'}, lineLink(text, named.entry, named.number, 'report-line'));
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
  const kJobButtons = ['run', 'preview', 'check-all', 'reverse-run', 'make-run'];
  async function job(work) {
    if (busy) return;
    busy = true;
    document.body.dataset.busy = 'yes';
    for (const id of kJobButtons) $(id).disabled = true;
    forgetDownloads();
    checksumView.set('written', []);
    $('results').replaceChildren();
    tellOutcome('');
    $('report-box').hidden = true;
    consoleView.clear();
    try {
      await work();
    } catch (error) {
      if (error instanceof NotYet) tellOutcome(error.message);
      else if (error instanceof Stopped) tellOutcome('Stopped: the run was given up, and nothing was written.');
      else say(`The page failed: ${error.message}`);
    } finally {
      progressView.begin('Working');
      busy = false;
      document.body.dataset.busy = 'no';
      for (const id of kJobButtons) $(id).disabled = false;
    }
  }

  const patchArgumentKey = () => keyOf(patchArgument());
  function patchArgument() {
    const key = $('patch-choice').value;
    if (!key || !applyJob) throw new NotYet(applyJob ? 'Give the patch file too, and choose it under Patch file.' : 'Give the patch file and the EXE files first.');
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
  // NAME.orig is for a folder changed in place: a download leaves the file given as it was,
  // which is the copy already.
  function showBackupChoice() {
    const box = $('opt-backup');
    box.disabled = given.folder === null;
    if (box.disabled) box.checked = false;
    $('backup-note').textContent = box.disabled ? '(in a folder: a download leaves your file as it was)' : '';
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
  function outcomeOf(status, {inPlace, dryRun, changed, emptyPatch}) {
    if (emptyPatch) return emptyPatchWords(emptyPatch);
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
  // An empty patch file is one mendex takes as missing: the page says what it is.
  const emptyPatchWords = (name) => `${name} is empty (0 bytes), and mendex takes an empty patch file as missing: ` +
      'that is why it says the file does not exist. A download that failed or was cut short leaves such a file: ' +
      'give the whole patch file.';
  function emptyPatchName() {
    const entry = applyJob?.entries.get($('patch-choice').value);
    return entry && entry.file.size === 0 ? entry.name : null;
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
    if (inPlace && !await mayWriteFolder()) throw new NotYet('The browser was not let write into the folder: nothing was run. Allow it, and run again.');
    const work = applyJob;
    progressView.begin('Running mendex');
    await holding(work, async () => {
      await work.readingGiven;
      const run = await runToEnd(work, 'mendex', args, ask, patchArgumentKey());
      await consoleView.show(run);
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
      tellOutcome(outcomeOf(run.status, {inPlace, dryRun: $('opt-dry-run').checked, changed: changes.length,
                                         emptyPatch: emptyPatchName()}));
      checksumView.set('written', changes.filter((change) => change.kind !== 'deleted').map((change) => ({
        name: decode(bytesOfKey(change.key)), what: inPlace ? 'written in the folder' : 'written, to download', blob: change.contents})));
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
      await consoleView.show(run);
      await showReport(run.transcript, new Map([[decode(patch), work.entries.get(keyOf(patch))]]));
      say(`${commandLine('mendex-make', args)}: ${run.status === 0 ? 'checked' : endOf(run.status)}.`);
      tellOutcome(previewWords(run));
    });
  }

  // The last line of some bytes that is not empty, without its line feed.
  function lastLine(bytes) {
    let end = bytes.length;
    while (end > 0 && bytes[end - 1] === 10) --end;
    const start = bytes.lastIndexOf(10, end - 1) + 1;
    return decode(bytes.subarray(start, end));
  }

  // The preview's outcome: the report's own last line, and where targets are missing what the
  // run would meet, in the page's words.
  function previewWords(run) {
    const summary = lastLine(run.transcript);
    if (emptyPatchName()) return emptyPatchWords(emptyPatchName());
    const {targets, missing} = foreseen;
    if (run.status !== 0 || missing.length === 0) return summary;
    const none = missing.length === targets.length;
    return `${summary}. But ${none ? 'none' : 'not all'} of the files it patches (${missing.join(', ')}) ` +
           `${none ? 'is' : 'are'} among the files given: Run mendex would ${none ? 'stop there' : 'ask whether to go on without them'}. ` +
           'Give them, then preview again.';
  }

  // --- Several patch files checked at once ---

  // The files given that may be patch files, each with a box to tick: any but a program by its
  // name, in the order of their names' bytes (that of mendex-make --check *.PAT, whichever
  // order they were given in). Those named .PAT are ticked at first; a box the user ticked or
  // cleared stays so for as long as its file is given.
  const ticked = new Map();  // key -> as the user left its box
  function showCheckChoices(entries) {
    const candidates = [...entries].filter(([key]) => !kProgramName.test(key))
                                   .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    for (const key of ticked.keys()) if (!entries.has(key)) ticked.delete(key);
    $('check-several').hidden = candidates.length < 2;
    $('check-choices').replaceChildren(...candidates.map(([key, entry]) => {
      const box = element('input', {type: 'checkbox', checked: ticked.get(key) ?? /\.PAT$/i.test(key), dataset: {key}});
      box.addEventListener('change', () => ticked.set(key, box.checked));
      return element('label', {}, box, ` ${entry.name}`);
    }));
  }

  // What each verdict of mendex-make --check says, as its line has it after the patch file's
  // name, and in the page's words of several.
  const kVerdicts = [
    ['already present', 'already in the files given'],
    ['would complete', 'would apply'],
    ['would stop', 'would stop (another build, a mistake in the text, or a file not given)'],
    ['text only', 'text only (none of their files given)'],
    ['cannot be read', 'could not be read'],
  ];
  // The verdict lines that end the report of `names` checked at once, one each, in order:
  // only the report's end is read, however long the report.
  function verdictsOf(transcript, names) {
    let start = transcript.length;
    if (transcript[start - 1] === 10) --start;
    for (let i = 0; i < names.length && start > 0; ++i) start = transcript.lastIndexOf(10, start - 1);
    const last = decode(transcript.subarray(start + 1)).replace(/\n$/, '').split('\n');
    if (last.length !== names.length || !last.every((line, i) => line.startsWith(`${names[i]}: `))) return [];
    return last.map((line, i) => {
      const said = line.slice(names[i].length + 2);
      const kind = kVerdicts.find(([opening]) => said.startsWith(opening));
      return {line, name: names[i], kind: kind?.[0] ?? '', stopsAt: /^would stop at line (\d+):/.exec(said)?.[1]};
    });
  }
  function verdictWords(verdicts) {
    const counted = kVerdicts.map(([kind, words]) => [verdicts.filter((verdict) => verdict.kind === kind).length, words])
                             .filter(([count]) => count > 0);
    return `${verdicts.length} patch files checked: ${counted.map(([count, words]) => `${count} ${words}`).join(', ')}. ` +
           'The verdict on each is below, as mendex-make gives it; the report of each is in the console and beside the patch text.';
  }

  // mendex-make --check of the patch files ticked, over the files given: a report each, then a
  // verdict each, shown in the console and listed, each verdict that stops at a line linked to
  // that line of its patch file.
  async function checkSeveral() {
    await listFolderAgain();
    const work = applyJob;
    const keys = [...document.querySelectorAll('#check-choices input')].filter((box) => box.checked).map((box) => box.dataset.key);
    if (!work) throw new NotYet('Give the patch files and the EXE files first.');
    if (keys.length === 0) throw new NotYet('Tick the patch files to check first.');
    const args = [encode('--check'), encode('--'), ...keys.map(bytesOfKey)];
    const names = keys.map((key) => decode(bytesOfKey(key)));
    progressView.begin('Checking the patch files');
    await holding(work, async () => {
      await work.readingGiven;
      const run = await runToEnd(work, 'make', args, ask, keys);
      await consoleView.show(run);
      await showReport(run.transcript, new Map(names.map((name, i) => [name, work.entries.get(keys[i])])));
      const verdicts = keys.length > 1 ? verdictsOf(run.transcript, names) : [];
      $('results').append(element('p', {}, `${commandLine('mendex-make', args)}: ${run.status === 0 ? 'checked' : endOf(run.status)}. `,
                                  transcriptLink(run, 'mendex-make-check.txt')));
      if (verdicts.length > 0) {
        $('results').append(element('ul', {id: 'verdicts'}, ...verdicts.map((verdict, i) => element('li', {},
            verdict.stopsAt ? lineLink(verdict.line, work.entries.get(keys[i]), Number(verdict.stopsAt), 'verdict-line') : verdict.line))));
      }
      tellOutcome(verdicts.length > 0 ? verdictWords(verdicts) : lastLine(run.transcript));
    });
  }

  // --- The patch file that undoes another ---

  // The name the patch file that undoes `name` is given, unless the user names it.
  function undoName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${upper(name.slice(0, dot))}-UNDO${upper(name.slice(dot))}` : `${upper(name)}-UNDO.PAT`;
  }

  // mendex-make --reverse of the patch file chosen: the patch file that undoes it, from its
  // text alone, offered for download and checked against the files given, beside its text.
  // Where its text cannot say what a block changed, none is made, and the page says why.
  async function makeReverse() {
    await listFolderAgain();
    const patch = patchArgument();
    const name = $('reverse-output').value.trim() || $('reverse-output').placeholder;
    const output = encode(name);
    if (output === null) {
      throw new NotYet('The name of the patch file that undoes it holds a character that code page 437 cannot hold: change it, and make it again.');
    }
    const work = applyJob;
    if ([...work.entries.keys()].some((key) => upper(key) === upper(keyOf(output)))) {
      throw new NotYet(`A file given is named ${name}: give the patch file that undoes it a name of its own.`);
    }
    const args = [encode('--reverse'), encode('--output'), output, encode('--'), patch];
    let made = null;
    progressView.begin('Making the patch file that undoes it');
    await holding(work, async () => {
      await work.readingGiven;
      const run = await runToEnd(work, 'make', args, ask, keyOf(patch));
      await consoleView.show(run);
      consoleView.keep(run);
      made = run.status === 0 ? run.changes.find((change) => change.key === keyOf(output) && change.kind === 'created') : null;
      say(`${commandLine('mendex-make', args)}: ${endOf(run.status)}.`);
      if (!made) {
        const why = lastLine(run.transcript).replace(/^mendex-make: /, '');
        tellOutcome(`No patch file was made, and none is offered: ${why}.`);
      }
    });
    if (!made) return;
    $('results').append(element('p', {}, downloadLink(made.contents, name, `Download ${name}`, 'result')));
    checksumView.set('written', [{name, what: 'written, to download', blob: made.contents}]);
    const check = await checkPatch(new Map([...work.entries, [keyOf(output), {name, file: made.contents}]]), output);
    tellOutcome(`${name} undoes ${decode(patch)}: download it below. Given with the files it patched, mendex takes ` +
                `the correction out again. Its check against the files given: ${lastLine(check.transcript)}.`);
  }

  const make = {originals: new Map(), fixed: new Map()};

  // Pairs each original with the fixed file of its name, or the only original with the only
  // fixed file.
  function makePairs() {
    const originals = [...make.originals.values()];
    const fixed = [...make.fixed.values()];
    if (originals.length === 0 || fixed.length === 0) throw new NotYet('Give an original and its fixed file first.');
    if (originals.length === 1 && fixed.length === 1) return [[originals[0], fixed[0]]];
    return originals.map((original) => {
      const partner = fixed.find((f) => upper(f.name) === upper(original.name));
      if (!partner) throw new NotYet(`No fixed file has the name of ${original.name}: give each original a fixed file of the same name (or one of each).`);
      return [original, partner];
    });
  }

  function makeArguments(output) {
    const args = [];
    for (const [option, value] of [['--versions=', $('make-versions').value], ['--comment=', $('make-comment').value]]) {
      if (value === '') continue;
      const bytes = encode(option + value);
      if (bytes === null) throw new NotYet(`The ${option.slice(2, -1)} hold a character that code page 437 cannot hold: change it, and make the patch file again.`);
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
    if (output === null) throw new NotYet('The patch file name holds a character that code page 437 cannot hold: change it, and make the patch file again.');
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
      await consoleView.show(run);
      consoleView.keep(run);
      made = run.changes.find((change) => change.key === keyOf(output) && change.kind === 'created');
      say(`${commandLine('mendex-make', args)}: ${endOf(run.status)}.`);
    });
    work.drop();
    if (!made) return;
    const name = decode(output);
    $('results').append(element('p', {}, downloadLink(made.contents, name, `Download ${name}`, 'result')));
    checksumView.set('written', [{name, what: 'written, to download', blob: made.contents}]);
    const originals = [...entries].filter(([key]) => !key.startsWith('fixed/'));
    await checkPatch(new Map([...originals, [keyOf(output), {name, file: made.contents}]]), output);
  }

  // Shows --check of the patch file `patch` among `entries`, and its text beside the report;
  // resolves with the run.
  async function checkPatch(entries, patch) {
    const work = new Job(programs, entries);
    let last = null;
    progressView.begin('Checking the patch file');
    await holding(work, async () => {
      await work.read([...entries.keys()]);
      const args = [encode('--check'), patch];
      const run = await runToEnd(work, 'make', args, ask, keyOf(patch));
      await consoleView.show(run);
      await showReport(run.transcript, new Map([[decode(patch), entries.get(keyOf(patch))]]));
      say(`${commandLine('mendex-make', args)}: ${endOf(run.status)}.`);
      last = run;
    });
    work.drop();
    await showPatchText(entries.get(keyOf(patch)));
    return last;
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

  // A file dropped beside the drop zones would open in the tab in the page's place, and its
  // files and results would be lost: the page keeps its place and says where to drop.
  function keepDropsBesideTheZones() {
    const zoned = (event) => event.target instanceof Element && event.target.closest('.drop');
    document.addEventListener('dragover', (event) => {
      if (zoned(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'none';
    });
    document.addEventListener('drop', (event) => {
      if (zoned(event)) return;
      event.preventDefault();
      tellOutcome('Nothing was taken: drop the files on the box of Apply a patch file, or on Original or Fixed of Make a patch file.');
    });
  }

  function wire() {
    keepDropsBesideTheZones();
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
    $('check-all').onclick = () => job(checkSeveral);
    $('reverse-run').onclick = () => job(makeReverse);

    const addMake = (map, list, shown) => (files) => {
      addFiles(map, files);
      listFiles(list, map);
      shown();
      const first = [...make.originals.values()][0];
      if (first) $('make-output').placeholder = first.name.replace(/\.[^.]*$/, '').toUpperCase() + '.PAT';
    };
    const givenForMake = () => checksumView.set('make', [
      ...[...make.originals.values()].map((entry) => ({name: entry.name, what: 'original', blob: entry.file})),
      ...[...make.fixed.values()].map((entry) => ({name: entry.name, what: 'fixed', blob: entry.file}))]);
    const originals = addMake(make.originals, $('make-original-list'), givenForMake);
    const fixed = addMake(make.fixed, $('make-fixed-list'), givenForMake);
    $('make-originals').addEventListener('change', (event) => { make.originals.clear(); originals([...event.target.files]); });
    $('make-fixed').addEventListener('change', (event) => { make.fixed.clear(); fixed([...event.target.files]); });
    dropZone($('make-drop-original'), originals);
    dropZone($('make-drop-fixed'), fixed);
    $('make-run').onclick = () => job(makePatch);
    for (const form of document.querySelectorAll('form.go-to')) {
      form.addEventListener('submit', (event) => {
        event.preventDefault();
        const view = form.dataset.for === 'report' ? reportView : patchView;
        view.mark(Math.min(view.source.count, Math.max(1, Math.floor(Number(form.querySelector('input').value)))));
      });
    }
    $('stop').onclick = () => programs?.stop().catch((error) => say(`The programs could not be started again: ${error.message}`));
  }

  async function start() {
    patchView = new LineList($('patch-text'));
    reportView = new LineList($('report'));
    consoleList = new LineList($('console'), {feeds: true});
    wire();
    for (const id of kJobButtons) $(id).disabled = true;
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
    for (const id of kJobButtons) $(id).disabled = false;
    filesChanged();
    $('load-state').textContent = 'Ready.';
    document.body.dataset.ready = 'yes';
  }

  // What a test drives the page by, beside its buttons: a folder handle to open as if picked.
  window.mendexPage = {useFolder};
  start();
})();
