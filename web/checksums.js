// The checksums a user compares with a published list: CRC32 (as zip and PNG take it), MD5,
// SHA-1 and SHA-256, worked out together over a file given piece by piece. Written out here
// rather than taken from the browser: SubtleCrypto has no MD5 nor CRC32, takes a file whole,
// and is missing where the page is served over plain HTTP. The page's checksum worker runs
// this; its test runs it in Node.js too, against Node's own.
'use strict';

const mendexChecksums = (() => {
  const kCrcTable = (() => {
    const table = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c;
    }
    return table;
  })();

  // MD5's shifts and constants (RFC 1321), SHA-256's constants (FIPS 180-4).
  const kMd5Shifts = Int32Array.from([7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21]);
  const kMd5K = Int32Array.from({length: 64}, (_, i) => Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32));
  const kSha256K = Int32Array.from([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);

  const rotl = (x, n) => (x << n) | (x >>> (32 - n));
  const rotr = (x, n) => (x >>> n) | (x << (32 - n));

  // One 64-byte block at `at` of `bytes` into MD5's state; each of its four rounds a loop of
  // its own, which the JIT makes fast.
  function md5Block(state, bytes, at, w) {
    for (let i = 0; i < 16; ++i, at += 4) {
      w[i] = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24);
    }
    let a = state[0];
    let b = state[1];
    let c = state[2];
    let d = state[3];
    let t = 0;
    // Each step moves the words along (d to t, c to d, b to c) and makes b anew of them.
    for (let i = 0; i < 16; ++i) {
      t = d; d = c; c = b;
      b = (b + rotl((a + ((b & d) | (~b & t)) + kMd5K[i] + w[i]) | 0, kMd5Shifts[i & 3])) | 0;
      a = t;
    }
    for (let i = 16; i < 32; ++i) {
      t = d; d = c; c = b;
      b = (b + rotl((a + ((t & b) | (~t & d)) + kMd5K[i] + w[(5 * i + 1) & 15]) | 0, kMd5Shifts[4 + (i & 3)])) | 0;
      a = t;
    }
    for (let i = 32; i < 48; ++i) {
      t = d; d = c; c = b;
      b = (b + rotl((a + (b ^ d ^ t) + kMd5K[i] + w[(3 * i + 5) & 15]) | 0, kMd5Shifts[8 + (i & 3)])) | 0;
      a = t;
    }
    for (let i = 48; i < 64; ++i) {
      t = d; d = c; c = b;
      b = (b + rotl((a + (d ^ (b | ~t)) + kMd5K[i] + w[(7 * i) & 15]) | 0, kMd5Shifts[12 + (i & 3)])) | 0;
      a = t;
    }
    state[0] = (state[0] + a) | 0;
    state[1] = (state[1] + b) | 0;
    state[2] = (state[2] + c) | 0;
    state[3] = (state[3] + d) | 0;
  }
  function bigEndianWords(bytes, at, w) {
    for (let i = 0; i < 16; ++i, at += 4) {
      w[i] = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    }
  }
  function sha1Block(state, w) {
    for (let i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    let a = state[0];
    let b = state[1];
    let c = state[2];
    let d = state[3];
    let e = state[4];
    let t = 0;
    for (let i = 0; i < 20; ++i) {
      t = (rotl(a, 5) + ((b & c) | (~b & d)) + e + 0x5a827999 + w[i]) | 0;
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    for (let i = 20; i < 40; ++i) {
      t = (rotl(a, 5) + (b ^ c ^ d) + e + 0x6ed9eba1 + w[i]) | 0;
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    for (let i = 40; i < 60; ++i) {
      t = (rotl(a, 5) + ((b & c) | (b & d) | (c & d)) + e + 0x8f1bbcdc + w[i]) | 0;
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    for (let i = 60; i < 80; ++i) {
      t = (rotl(a, 5) + (b ^ c ^ d) + e + 0xca62c1d6 + w[i]) | 0;
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    state[0] = (state[0] + a) | 0;
    state[1] = (state[1] + b) | 0;
    state[2] = (state[2] + c) | 0;
    state[3] = (state[3] + d) | 0;
    state[4] = (state[4] + e) | 0;
  }
  function sha256Block(state, w) {
    for (let i = 16; i < 64; ++i) {
      const x = w[i - 15];
      const y = w[i - 2];
      w[i] = (w[i - 16] + (rotr(x, 7) ^ rotr(x, 18) ^ (x >>> 3)) + w[i - 7] + (rotr(y, 17) ^ rotr(y, 19) ^ (y >>> 10))) | 0;
    }
    let a = state[0];
    let b = state[1];
    let c = state[2];
    let d = state[3];
    let e = state[4];
    let f = state[5];
    let g = state[6];
    let h = state[7];
    for (let i = 0; i < 64; ++i) {
      const t1 = (h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i]) | 0;
      const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
      h = g; g = f; f = e; e = (d + t1) | 0;
      d = c; c = b; b = a; a = (t1 + t2) | 0;
    }
    state[0] = (state[0] + a) | 0;
    state[1] = (state[1] + b) | 0;
    state[2] = (state[2] + c) | 0;
    state[3] = (state[3] + d) | 0;
    state[4] = (state[4] + e) | 0;
    state[5] = (state[5] + f) | 0;
    state[6] = (state[6] + g) | 0;
    state[7] = (state[7] + h) | 0;
  }

  const hex = (words, littleEndian) => [...words].map((word) => {
    const big = (word >>> 0).toString(16).padStart(8, '0');
    return littleEndian ? big.match(/../g).reverse().join('') : big;
  }).join('');

  // The four checksums of the bytes given to `add`, in turn; `result` once they are all in.
  class Checksums {
    constructor() {
      this.crc = -1;
      this.md5 = Int32Array.from([0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476]);
      this.sha1 = Int32Array.from([0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0]);
      this.sha256 = Int32Array.from([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
      this.size = 0;
      this.rest = new Uint8Array(64);  // a block begun, of `size % 64` bytes
      this.w = new Int32Array(80);
      this.md5Words = new Int32Array(16);
    }
    blocks(bytes, at, end) {
      for (; at + 64 <= end; at += 64) {
        md5Block(this.md5, bytes, at, this.md5Words);
        bigEndianWords(bytes, at, this.w);
        sha256Block(this.sha256, this.w);  // before SHA-1 writes its own words past the 16th
        bigEndianWords(bytes, at, this.w);
        sha1Block(this.sha1, this.w);
      }
      return at;
    }
    add(bytes) {
      let crc = this.crc;
      for (let i = 0; i < bytes.length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
      this.crc = crc;
      let at = 0;
      const begun = this.size % 64;
      this.size += bytes.length;
      if (begun > 0) {
        const take = Math.min(64 - begun, bytes.length);
        this.rest.set(bytes.subarray(0, take), begun);
        at = take;
        if (begun + take < 64) return;
        this.blocks(this.rest, 0, 64);
      }
      at = this.blocks(bytes, at, bytes.length);
      this.rest.set(bytes.subarray(at));
    }
    // The lengths' padding: 0x80, zeros, and the length in bits (little-endian for MD5).
    result() {
      const begun = this.size % 64;
      const tail = new Uint8Array(begun < 56 ? 64 : 128);
      tail.set(this.rest.subarray(0, begun));
      tail[begun] = 0x80;
      const bits = this.size * 8;
      const high = Math.floor(bits / 2 ** 32);
      const low = bits >>> 0;
      const end = tail.length;
      const little = tail.slice();
      for (let i = 0; i < 4; ++i) {
        tail[end - 1 - i] = (low >>> (8 * i)) & 0xff;
        tail[end - 5 - i] = (high >>> (8 * i)) & 0xff;
        little[end - 8 + i] = (low >>> (8 * i)) & 0xff;
        little[end - 4 + i] = (high >>> (8 * i)) & 0xff;
      }
      for (let at = 0; at < end; at += 64) {
        md5Block(this.md5, little, at, this.md5Words);
        bigEndianWords(tail, at, this.w);
        sha1Block(this.sha1, this.w);
        bigEndianWords(tail, at, this.w);
        sha256Block(this.sha256, this.w);
      }
      return {crc32: ((this.crc ^ -1) >>> 0).toString(16).padStart(8, '0'), md5: hex(this.md5, true),
              sha1: hex(this.sha1, false), sha256: hex(this.sha256, false)};
    }
  }

  // The checksums of a Blob (a File among them), read a few MiB at a time.
  async function of(blob) {
    const sums = new Checksums();
    for (let at = 0; at < blob.size; at += 4 << 20) {
      sums.add(new Uint8Array(await blob.slice(at, at + (4 << 20)).arrayBuffer()));
    }
    return sums.result();
  }

  return {Checksums, of};
})();

if (typeof module === 'object' && module.exports) module.exports = mendexChecksums;

// In the page's checksum worker: a Blob in, its checksums out, each request answered in turn.
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  let queue = Promise.resolve();
  self.onmessage = ({data}) => {
    queue = queue.then(async () => {
      try {
        postMessage({id: data.id, sums: await mendexChecksums.of(data.blob)});
      } catch (error) {
        postMessage({id: data.id, error: String(error?.message ?? error)});
      }
    });
  };
}
