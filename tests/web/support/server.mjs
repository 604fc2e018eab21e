// A static web host on the loopback interface for the page (`file`, the
// page built unless told another), which notes every request it gets. Also
// serves /narrow.html: the page, with the fragment of narrow.html's address,
// in a frame 360 px wide, for a browser whose window cannot be made that
// narrow.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

import { page_file } from './paths.mjs';

export async function start_server(file = page_file) {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    const path = new URL(request.url, 'http://localhost').pathname;
    if (path === '/raddoppio.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(readFileSync(file));
      return;
    }
    if (path === '/narrow.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end('<!doctype html><title>narrow</title><body style="margin:0">' +
                   '<iframe id="page" title="raddoppio" ' +
                   'style="width:360px;height:740px;border:0;display:block"></iframe>' +
                   "<script>document.getElementById('page').src = '/raddoppio.html' + " +
                   'location.hash;</script>');
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    // Closes the connections a browser keeps open too, which would hold
    // the server for a minute or two.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
