// Serves the built site on the loopback interface as a static host would: node serve.js DIR
// [PORT]. Port 0 (the default) takes a free one; the address goes to standard output as its
// first line. Each file is sent compressed as the browser takes it (brotli or gzip, the
// smaller): the build's FILE.br and FILE.gz where they are as new as the file, else
// compressed here once; with an ETag of its contents; the page revalidates on every load
// (so a new build is seen at once) and gets 304 when nothing changed. /favicon.ico is the
// site's icon.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { compressions, COMPRESSED } = require('./compress_site.js');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};
const ALIASES = { '/favicon.ico': '/favicon.svg' };

// What a file is sent as: its bytes in each encoding, its type and its tag.
function prepare(file) {
  const body = fs.readFileSync(file);
  const stat = fs.statSync(file);
  const type = TYPES[path.extname(file)] || 'application/octet-stream';
  const encodings = { identity: body };
  if (COMPRESSED.test(file)) {
    const made = (ending) => {
      try {
        if (fs.statSync(`${file}.${ending}`).mtimeMs >= stat.mtimeMs)
          return fs.readFileSync(`${file}.${ending}`);
      } catch {
        // not made by the build
      }
      return null;
    };
    let br = made('br'), gz = made('gz');
    if (!br || !gz) ({ br, gz } = compressions(body));
    encodings.br = br;
    encodings.gzip = gz;
  }
  const tag = crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22);
  return { mtimeMs: stat.mtimeMs, size: stat.size, type, encodings, tag };
}

// The encoding to send: the smallest the browser accepts (q=0 refuses one).
function chooseEncoding(accepted, encodings) {
  const taken = new Set();
  for (const part of String(accepted || '').split(',')) {
    const [name, ...rest] = part.trim().split(';');
    const q = rest.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) taken.add(name.toLowerCase());
  }
  let best = 'identity';
  for (const name of ['br', 'gzip'])
    if (encodings[name] && taken.has(name) && encodings[name].length < encodings[best].length)
      best = name;
  return best;
}

function serve(root, port) {
  const base = path.resolve(root);
  const cache = new Map();
  function entry(file) {
    const stat = fs.statSync(file);
    let known = cache.get(file);
    if (!known || known.mtimeMs !== stat.mtimeMs || known.size !== stat.size) {
      known = prepare(file);
      cache.set(file, known);
    }
    return known;
  }
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    name = ALIASES[name] || name;
    const file = path.resolve(base, '.' + (name.endsWith('/') ? name + 'index.html' : name));
    // Nothing outside the site's folder is served.
    if (!file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    let known;
    try {
      known = entry(file);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    const encoding = chooseEncoding(request.headers['accept-encoding'], known.encodings);
    const etag = `"${known.tag}${encoding === 'identity' ? '' : '-' + encoding}"`;
    const headers = {
      'Content-Type': known.type,
      ETag: etag,
      // Revalidated on every load, answered with 304 while it is the same build.
      'Cache-Control': 'no-cache',
      Vary: 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
    };
    const matches = String(request.headers['if-none-match'] || '').split(',')
      .some((tag) => tag.trim() === etag);
    if (matches) {
      response.writeHead(304, headers).end();
      return;
    }
    const body = known.encodings[encoding];
    if (encoding !== 'identity') headers['Content-Encoding'] = encoding;
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve, chooseEncoding };

if (require.main === module) {
  const root = process.argv[2] || '.';
  const port = Number(process.argv[3] || 0);
  serve(root, port).then((server) => {
    console.log(`http://127.0.0.1:${server.address().port}/`);
  });
}
