// The programs' side of the page, in a worker of its own: mendex and mendex-make (built for
// WebAssembly; Emscripten's loader, createMendexPrograms, stands before this script in the
// worker's text) run here, on the files the page hands over, so that a long run never holds up
// the page. The page asks by messages, one at a time, and gets each answer as a message:
// {id, op, ...} is answered by {id, result} or {id, error}; {progress} messages tell how far a
// read or a run has come. Nothing here reaches the network: the programs' bytes come from the
// page.
'use strict';

(() => {
  let wasm = null;  // the programs, once loaded

  const call = (name, ...args) => wasm['_mendex_' + name](...args);
  const heap = () => wasm.HEAPU8;  // anew each time: memory grows
  function withBytes(bytes, use) {
    const at = wasm._malloc(Math.max(1, bytes.length)) >>> 0;  // past 2 GiB, too
    heap().set(bytes, at);
    try {
      return use(at, bytes.length);
    } finally {
      wasm._free(at);
    }
  }
  function view(held) {  // a std::string held by the programs, until they next allocate
    const at = call('bytes_data', held) >>> 0;
    return heap().subarray(at, at + (call('bytes_size', held) >>> 0));
  }
  const bytesOfKey = (key) => Uint8Array.from(key, (c) => c.charCodeAt(0));
  const keyOf = (bytes) => String.fromCharCode(...bytes);

  // Progress, told to the page no oftener than it draws a frame.
  let lastTold = 0;
  function tell(phase, done, total, force = false) {
    const now = performance.now();
    if (!force && now - lastTold < 40) return;
    lastTold = now;
    postMessage({progress: {phase, done, total}});
  }

  // --- The folders of files a run is given ---

  // The page's files by folder: each a folder of the programs (a PageFolder), its files listed
  // with their sizes and read once, when first wanted.
  const folders = new Map();  // id -> {pointer, files: Map(key -> Blob), read: Set(key)}
  let nextFolder = 1;

  function open({files}) {
    const folder = {pointer: call('folder_new'), files: new Map(files), read: new Set()};
    for (const [key, file] of folder.files) {
      withBytes(bytesOfKey(key), (at, n) => call('folder_list', folder.pointer, at, n, file.size));
    }
    const id = nextFolder++;
    folders.set(id, folder);
    return id;
  }
  function close({folder}) {
    const held = folders.get(folder);
    if (!held) return;
    call('folder_delete', held.pointer);
    folders.delete(folder);
  }

  // Reads `keys` of a folder into the programs' memory, piece by piece, straight into the room
  // the programs made for them: a file costs its size once, and never a copy of it besides.
  // A file that cannot be read whole is marked so, and a run that opens it fails as on a
  // failing disk.
  async function read({folder, keys}) {
    const held = folders.get(folder);
    const wanted = keys.filter((key) => !held.read.has(key) && held.files.has(key));
    const total = wanted.reduce((sum, key) => sum + held.files.get(key).size, 0);
    let done = 0;
    for (const key of wanted) {
      held.read.add(key);
      const file = held.files.get(key);
      let whole = false;
      try {
        const room = withBytes(bytesOfKey(key), (at, n) => call('folder_load', held.pointer, at, n)) >>> 0;
        if (room !== 0) {
          for (let at = 0; at < file.size;) {
            const piece = new Uint8Array(await file.slice(at, at + kPiece).arrayBuffer());
            if (piece.length === 0) break;
            heap().set(piece, room + at);
            at += piece.length;
            done += piece.length;
            tell('reading', done, total);
          }
          whole = true;
        }
      } catch (error) {
        whole = false;
      }
      if (!whole) withBytes(bytesOfKey(key), (at, n) => call('folder_mark_unreadable', held.pointer, at, n));
    }
    tell('reading', total, total, true);
  }
  const kPiece = 8 << 20;

  // --- Runs ---

  // One run of `program` over a folder with `args` and the lines typed so far: what it printed,
  // how it ended, whether it stopped at a question, the files it wanted unread, and the files
  // it changed, each as a Blob to offer or to write.
  function runOnce(held, program, args, answers) {
    const run = call('run_new', held.pointer);
    try {
      for (const arg of args) withBytes(arg, (at, n) => call('run_add_argument', run, at, n));
      for (const line of answers) withBytes(line, (at, n) => call('run_add_answer', run, at, n));
      const status = call(program === 'mendex' ? 'run_mendex' : 'run_make', run);
      const unread = [];
      for (let i = 0, n = call('folder_unread_count', held.pointer); i < n; ++i) {
        unread.push(keyOf(view(call('folder_unread', held.pointer, i))));
      }
      if (unread.length > 0) return {unread};
      const pieces = [];
      for (let i = 0, n = call('run_piece_count', run); i < n; ++i) {
        pieces.push({error: call('run_piece_is_error', run, i) === 1, end: call('run_piece_end', run, i) >>> 0});
      }
      const asked = call('run_asked', run) === 1;
      const transcript = view(call('run_transcript', run));
      const ended = {status, transcript: transcript.slice(), transcriptFile: new Blob([transcript]), pieces, asked,
                     askedAt: call('run_asked_at', run) >>> 0, changes: []};
      if (!asked && status >= 0) ended.changes = changesOf(held, run);
      return ended;
    } finally {
      call('run_delete', run);
    }
  }
  function changesOf(held, run) {
    const count = call('run_change_count', run);
    if (count < 0) throw new Error('there was not memory enough to tell the changed files');
    const changes = [];
    for (let i = 0; i < count; ++i) {
      const key = keyOf(view(call('run_change_name', run, i)));
      const contents = call('run_change_over_page_file', run, i) === 1 ? writtenOver(held, key, run, i)
          : new Blob([view(call('run_change_contents', run, i))]);
      changes.push({key, contents, kind: ['changed', 'created', 'deleted'][call('run_change_kind', run, i)]});
    }
    return changes;
  }

  // The file a run left where it wrote over a page's file in place, as a Blob made of that
  // file (the user's own, which the browser reads from where it is) where the run left it as
  // it was, and of the bytes written over it: a file of 300 MB with a few blocks changed costs
  // the memory of those blocks, not another 300 MB. Stretches less than 64 KiB apart make one
  // part, a copy of the page's bytes from the programs' memory with the stretches set over
  // it: a million blocks make no million parts, which a browser makes and reads slowly.
  function writtenOver(held, key, run, i) {
    const file = held.files.get(key);
    const size = call('run_change_size', run, i);
    const count = call('run_change_stretch_count', run, i);
    const tableAt = call('run_change_stretches', run, i) >>> 0;
    if (tableAt === 0) throw new Error('there was not memory enough to tell the changed files');
    const page = withBytes(bytesOfKey(key), (at, n) => call('folder_bytes', held.pointer, at, n));
    const pageAt = call('bytes_data', page) >>> 0;
    const pageSize = call('bytes_size', page) >>> 0;
    const writtenAt = call('bytes_data', call('run_change_written', run, i)) >>> 0;
    const memory = heap();  // no call into the programs from here on
    const table = new Float64Array(memory.buffer, tableAt, 2 * count);  // offset, size, ...
    const parts = [];
    let done = 0;  // how far the parts reach into the file
    // Stretches `from` to `to`, their bytes from `at` on, with the page's bytes between them:
    // a copy of the page's bytes there, and the stretches' bytes set over it.
    const part = (from, to, at) => {
      const start = table[2 * from];
      const end = table[2 * (to - 1)] + table[2 * to - 1];
      if (done < Math.min(start, pageSize)) parts.push(file.slice(done, Math.min(start, pageSize)));
      if (start > Math.max(done, pageSize)) parts.push(new Uint8Array(start - Math.max(done, pageSize)));  // zeros
      let bytes = memory.slice(pageAt + start, pageAt + Math.min(end, pageSize));
      if (bytes.length < end - start) {  // past the page's end: zeros, then what was written
        const longer = new Uint8Array(end - start);
        longer.set(bytes);
        bytes = longer;
      }
      for (let j = from; j < to; ++j) {
        const length = table[2 * j + 1];
        bytes.set(memory.subarray(writtenAt + at, writtenAt + at + length), table[2 * j] - start);
        at += length;
      }
      parts.push(bytes);
      done = end;
      return at;
    };
    for (let from = 0, at = 0; from < count;) {
      let to = from + 1;
      while (to < count && table[2 * to] - (table[2 * to - 2] + table[2 * to - 1]) < kApart) ++to;
      at = part(from, to, at);
      from = to;
    }
    if (done < Math.min(size, pageSize)) parts.push(file.slice(done, Math.min(size, pageSize)));
    if (size > Math.max(done, pageSize)) parts.push(new Uint8Array(size - Math.max(done, pageSize)));  // zeros past the end
    return new Blob(parts);
  }
  const kApart = 1 << 16;

  // Runs `program` until it has run with every file it opens: a run that opens a file not
  // read yet stops there; the file is read and the program runs again from the start, which
  // does exactly what the stopped run did up to that point. A run that reads a line past the
  // answers given comes back asked, for the page to ask the user and run it again with one
  // answer more. `watch` is the file whose reading is the run's progress, or the files, read
  // one after the other.
  async function run({folder, program, args, answers, watch}) {
    const held = folders.get(folder);
    const watched = [watch ?? []].flat().join('\0');
    withBytes(bytesOfKey(watched), (at, n) => call('folder_watch', held.pointer, at, n));
    let lastUnread = null;
    for (;;) {
      tell('running', 0, 1, true);
      const ended = runOnce(held, program, args, answers);
      if (!ended.unread) {
        tell('running', 1, 1, true);
        return ended;
      }
      const wanted = ended.unread.join('\0');
      if (wanted === lastUnread) throw new Error('a file could not be handed to the program');
      lastUnread = wanted;
      await read({folder, keys: ended.unread});
    }
  }

  async function start({programBytes}) {
    wasm = await createMendexPrograms({wasmBinary: programBytes, onRead: (to, size) => tell('running', to, size)});
    const folder = open({files: []});
    const help = runOnce(folders.get(folder), 'mendex', [Uint8Array.from('--help', (c) => c.charCodeAt(0))], []);
    close({folder});
    return {help: String.fromCharCode(...help.transcript)};
  }

  // The page's requests, taken one at a time in the order sent.
  const operations = {start, open, close, read, run};
  let queue = Promise.resolve();
  self.onmessage = ({data}) => {
    queue = queue.then(async () => {
      try {
        const result = await operations[data.op](data);
        postMessage({id: data.id, result}, result?.transcript ? [result.transcript.buffer] : []);
      } catch (error) {
        postMessage({id: data.id, error: String(error?.message ?? error)});
      }
    });
  };
})();
