import { describe, expect, it } from 'vitest';
import { base64_to_blobs_in_steps } from './base64';

async function joined(blobs: Blob[]): Promise<Buffer> {
  return Buffer.from(await new Blob(blobs).arrayBuffer());
}

describe('base64_to_blobs_in_steps', () => {
  it('decodes every length across step and part boundaries byte for byte', async () => {
    for (let n = 0; n <= 40; n++) {
      const bytes = Buffer.from(Uint8Array.from({ length: n }, (_, i) => (i * 37 + 5) & 0xff));
      const text = bytes.toString('base64');
      // Whole texts, and texts cut into parts of whole 4-character groups.
      const splits = [[text], [text.slice(0, 8), text.slice(8)], [text.slice(0, 4), text.slice(4, 16), text.slice(16)]];
      for (const texts of splits) {
        for (const step of [4, 8, 12, 1 << 20]) {
          const back = await joined(await base64_to_blobs_in_steps(texts, step));
          expect(back.equals(bytes), `${n} bytes in ${texts.length} parts, step ${step}`).toBe(true);
        }
      }
    }
  });

  it('lets other tasks run between steps', async () => {
    const text = Buffer.alloc(3000, 7).toString('base64');
    let ticks = 0;
    const timer = setInterval(() => ticks++, 0);
    try {
      await base64_to_blobs_in_steps([text], 400);
    } finally {
      clearInterval(timer);
    }
    expect(ticks).toBeGreaterThan(0);
  });

  it('rejects text that is not base64', async () => {
    await expect(base64_to_blobs_in_steps(['%%%%'])).rejects.toThrow();
    await expect(base64_to_blobs_in_steps(['YQ==YQ=='], 4)).resolves.toHaveLength(2);
    await expect(base64_to_blobs_in_steps(['YQ==YQ=='], 8)).rejects.toThrow();
  });
});
