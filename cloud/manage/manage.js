// The target manager: signs every request as any client of the service does (docs/CLOUD_API.md), with the
// admin's secret kept in this page's memory only. Text from the service is always set as text.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const pageSize = 50;
  let credentials = null;
  let targets = [];
  let sort = { key: 'created', descending: false };
  let page = 0;
  const objectUrls = [];

  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const encoder = new TextEncoder();

  async function signature(method, path, time, body) {
    const bodyHash = hex(await crypto.subtle.digest('SHA-256', body));
    const key = await crypto.subtle.importKey('raw', encoder.encode(credentials.secret),
      { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
    const message = `${method}\n${path}\n${time}\n${bodyHash}`;
    return hex(await crypto.subtle.sign('HMAC', key, encoder.encode(message)));
  }

  // A signed request; the body is bytes (an ArrayBuffer) or none.
  async function api(method, path, body, type) {
    const bytes = body || new ArrayBuffer(0);
    const time = Math.floor(Date.now() / 1000).toString();
    const headers = {
      'X-Armod-App': credentials.id,
      'X-Armod-Key': credentials.key,
      'X-Armod-Time': time,
      'X-Armod-Signature': await signature(method, path, time, bytes),
    };
    if (body) headers['Content-Type'] = type;
    return fetch(path, { method, headers, body: body || undefined, credentials: 'omit', cache: 'no-store' });
  }

  async function errorOf(response) {
    try {
      const body = await response.json();
      if (typeof body.error === 'string') return body.error;
    } catch (e) { /* not JSON */ }
    return `the service answered ${response.status}`;
  }

  async function imageInto(img, path) {
    const response = await api('GET', path);
    if (!response.ok) return;
    const url = URL.createObjectURL(await response.blob());
    objectUrls.push(url);
    img.src = url;
  }

  function say(element, text, isError) {
    element.textContent = text;
    element.classList.toggle('error', Boolean(isError));
  }

  const dateOf = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 16).replace('T', ' ');

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function renderTargets() {
    const body = $('targets').tBodies[0];
    body.replaceChildren();
    const sorted = targets.slice().sort((a, b) => {
      const x = sort.key === 'name' ? a.name.localeCompare(b.name) : a[sort.key] - b[sort.key];
      return sort.descending ? -x : x;
    });
    const pages = Math.max(1, Math.ceil(sorted.length / pageSize));
    page = Math.min(page, pages - 1);
    for (const target of sorted.slice(page * pageSize, (page + 1) * pageSize)) {
      const row = document.createElement('tr');
      row.dataset.id = target.id;
      cell(row, target.name).className = 'name';
      cell(row, String(target.width));
      cell(row, target.rating < 0 ? '-' : String(target.rating)).className = 'rating';
      cell(row, dateOf(target.created));
      const img = document.createElement('img');
      img.alt = `The picture of ${target.name}`;
      cell(row, '').appendChild(img);
      imageInto(img, target.picture);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Delete';
      remove.setAttribute('aria-label', `Delete ${target.name}`);
      remove.addEventListener('click', () => deleteTarget(target));
      cell(row, '').appendChild(remove);
      body.appendChild(row);
    }
    $('pageInfo').textContent = `Page ${page + 1} of ${pages} (${targets.length} targets)`;
    $('previousPage').disabled = page === 0;
    $('nextPage').disabled = page >= pages - 1;
  }

  async function loadTargets() {
    const response = await api('GET', '/v1/targets');
    if (!response.ok) throw new Error(await errorOf(response));
    targets = (await response.json()).targets;
    renderTargets();
  }

  async function loadMaps() {
    const response = await api('GET', '/v1/maps');
    if (!response.ok) return;
    const body = $('maps').tBodies[0];
    body.replaceChildren();
    for (const map of (await response.json()).maps) {
      const row = document.createElement('tr');
      cell(row, map.name);
      cell(row, dateOf(map.created));
      const preview = cell(row, map.preview ? '' : '-');
      if (map.preview) {
        const img = document.createElement('img');
        img.alt = `The preview of ${map.name}`;
        preview.appendChild(img);
        imageInto(img, map.preview);
      }
      cell(row, String(map.size));
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Delete';
      remove.setAttribute('aria-label', `Delete map ${map.name}`);
      remove.addEventListener('click', async () => {
        if (!window.confirm(`Delete the map "${map.name}"?`)) return;
        const answer = await api('DELETE', `/v1/maps/${map.id}`);
        if (answer.ok) loadMaps();
      });
      cell(row, '').appendChild(remove);
      body.appendChild(row);
    }
  }

  async function deleteTarget(target) {
    if (!window.confirm(`Delete the target "${target.name}"?`)) return;
    const response = await api('DELETE', `/v1/targets/${target.id}`);
    if (!response.ok) return say($('uploadStatus'), await errorOf(response), true);
    say($('uploadStatus'), `Deleted ${target.name}.`);
    await loadTargets();
  }

  function base64(buffer) {
    const bytes = new Uint8Array(buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  async function upload(event) {
    event.preventDefault();
    const file = $('targetFile').files[0];
    if (!file) return say($('uploadStatus'), 'Choose a picture first.', true);
    say($('uploadStatus'), `Uploading ${file.name}...`);
    $('uploadResult').hidden = true;
    const body = JSON.stringify({ name: $('targetName').value, width: Number($('targetWidth').value),
      picture: base64(await file.arrayBuffer()) });
    const response = await api('POST', '/v1/targets', encoder.encode(body).buffer, 'application/json');
    if (!response.ok) return say($('uploadStatus'), `Refused: ${await errorOf(response)}`, true);
    const target = await response.json();
    say($('uploadStatus'), `Added ${target.name}.`);
    $('uploadRating').textContent = `Rating ${target.rating} of 100` +
      (target.reasons.length ? `: ${target.reasons.join('; ')}` : '');
    await imageInto($('featureImage'), target.features);
    $('uploadResult').hidden = false;
    await loadTargets();
  }

  async function tryIt(event) {
    event.preventDefault();
    const file = $('tryFile').files[0];
    if (!file) return;
    const response = await api('POST', '/v1/recognize', await file.arrayBuffer(), file.type || 'image/jpeg');
    if (!response.ok) return say($('tryStatus'), await errorOf(response), true);
    const answer = await response.json();
    say($('tryStatus'), answer.status === 'FoundTarget' ? `Found: ${answer.target.name}` : 'No target found.');
  }

  async function signIn(event) {
    event.preventDefault();
    credentials = { id: $('adminId').value, key: $('adminKey').value, secret: $('adminSecret').value };
    $('adminSecret').value = '';
    try {
      await loadTargets();
    } catch (e) {
      credentials = null;
      return say($('signInStatus'), `Not signed in: ${e.message}`, true);
    }
    say($('signInStatus'), '');
    $('signIn').hidden = true;
    $('app').hidden = false;
    $('signOut').hidden = false;
    loadMaps();
    $('targetName').focus();
  }

  function signOut() {
    credentials = null;
    targets = [];
    for (const url of objectUrls.splice(0)) URL.revokeObjectURL(url);
    $('targets').tBodies[0].replaceChildren();
    $('maps').tBodies[0].replaceChildren();
    $('uploadResult').hidden = true;
    for (const id of ['uploadStatus', 'tryStatus']) say($(id), '');
    $('app').hidden = true;
    $('signOut').hidden = true;
    $('signIn').hidden = false;
    $('adminId').focus();
  }

  function sortBy(key) {
    sort = { key, descending: sort.key === key ? !sort.descending : key === 'rating' };
    renderTargets();
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('signInForm').addEventListener('submit', signIn);
    $('signOut').addEventListener('click', signOut);
    $('uploadForm').addEventListener('submit', upload);
    $('tryForm').addEventListener('submit', tryIt);
    $('sortName').addEventListener('click', () => sortBy('name'));
    $('sortRating').addEventListener('click', () => sortBy('rating'));
    $('previousPage').addEventListener('click', () => { page -= 1; renderTargets(); });
    $('nextPage').addEventListener('click', () => { page += 1; renderTargets(); });
    const zone = $('dropZone');
    zone.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('over'); });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (e) => {
      e.preventDefault();
      zone.classList.remove('over');
      if (e.dataTransfer.files.length) $('targetFile').files = e.dataTransfer.files;
    });
  });
})();
