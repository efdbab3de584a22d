// For the tests of handed-over files in jsdom, whose files do not give their bytes as the web view's do.

/** A file's bytes, read as jsdom can. */
export function read_bytes(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve) => {
    const r = new FileReader();
    r.onload = () => resolve(r.result as ArrayBuffer);
    r.readAsArrayBuffer(blob);
  });
}

/** A file's text, read as jsdom can. */
export const read_text = async (blob: Blob) => Buffer.from(await read_bytes(blob)).toString('latin1');

/** Gives jsdom's blobs `arrayBuffer`, which the code under test reads them with. */
export function give_blobs_their_bytes(): void {
  Blob.prototype.arrayBuffer ??= function (this: Blob) {
    return read_bytes(this);
  };
}
