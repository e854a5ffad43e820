export interface FakeRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}
export type FakeAnswer =
  | { status?: number; json?: unknown; text?: string; hang?: boolean; cut?: boolean }
  | ((request: FakeRequest) => { status?: number; json?: unknown; text?: string; hang?: boolean; cut?: boolean });
export interface CloudApiFake {
  origin: string;
  base: string;
  requests: FakeRequest[];
  answer(path: string, value: FakeAnswer): void;
  close(): Promise<void>;
}
export function startCloudApiFake(answers?: Record<string, FakeAnswer>): Promise<CloudApiFake>;
export function sampleProfile(): Record<string, unknown> & { format: Record<string, unknown> };
export function chatReply(content: string, finishReason?: string): unknown;
