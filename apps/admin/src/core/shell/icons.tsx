import {
  Briefcase,
  ChevronDown,
  Clock,
  House,
  LogOut,
  Receipt,
  Search,
  ShieldCheck,
  Target,
  Building2,
} from 'lucide-preact';
import type { IconKey } from './menu';

const ICONS = {
  home: House,
  operations: Briefcase,
  hours: Clock,
  billing: Receipt,
  leads: Target,
  safety: ShieldCheck,
  company: Building2,
  search: Search,
  'sign-out': LogOut,
  chevron: ChevronDown,
} satisfies Record<IconKey, unknown>;

/** The picture for an icon key; decorative, so hidden from screen readers. */
export function Icon({ name, size = 18 }: { name: IconKey; size?: number }) {
  const Picture = ICONS[name];
  return <Picture size={size} aria-hidden="true" class={`gx-icon gx-icon-${name}`} />;
}
