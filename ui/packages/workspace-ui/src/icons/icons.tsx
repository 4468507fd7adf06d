// The product's icons: stroke glyphs of one line-icon set, shown through the
// toolkit's icon container (so they take its font size and colour props) and
// drawn through the roughened-edge filter unless told otherwise.
import SvgIcon, { type SvgIconProps } from "@mui/material/SvgIcon";
import {
  ArrowDown,
  ArrowLeft,
  ArrowLeftRight,
  ArrowRight,
  ArrowUp,
  AtSign,
  Ban,
  Banknote,
  Bold,
  BookOpen,
  Building2,
  CalendarDays,
  Camera,
  ChartBar,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  CircleAlert,
  CircleCheck,
  CircleX,
  ClipboardCopy,
  Download,
  EllipsisVertical,
  Eye,
  EyeOff,
  FileText,
  FolderOpen,
  Globe,
  GraduationCap,
  Heading2,
  Heading3,
  Heart,
  House,
  Image,
  Info,
  Italic,
  Key,
  Link,
  List,
  ListFilter,
  ListOrdered,
  Lock,
  Mail,
  Menu,
  MessagesSquare,
  Minus,
  Palette,
  PanelLeftClose,
  PanelLeftOpen,
  Pencil,
  Plus,
  Puzzle,
  RefreshCw,
  Rocket,
  Search,
  Settings,
  Share2,
  ShoppingCart,
  Star,
  Tag,
  Trash2,
  TriangleAlert,
  Unlink,
  User,
  Users,
  X,
  type LucideIcon,
} from "lucide-react";
import type { Ref } from "react";

import { TESSEL_FILTER_ID } from "./rough-edge-filter";

export interface AppIconProps extends Omit<SvgIconProps, "children" | "ref"> {
  /** Draws the glyph with clean edges. */
  disableTessel?: boolean;
  ref?: Ref<SVGSVGElement>;
}

export type AppIcon = (props: AppIconProps) => React.JSX.Element;

// Each icon is a plain function of its own (no call at load time), so that a
// bundle keeps only the icons it uses.
function GlyphIcon({ glyph, disableTessel = false, sx, ...props }: AppIconProps & { glyph: LucideIcon }) {
  return (
    <SvgIcon
      component={glyph}
      strokeWidth={2}
      sx={[{ fill: "none", filter: disableTessel ? undefined : `url(#${TESSEL_FILTER_ID})` }, ...(Array.isArray(sx) ? sx : [sx])]}
      {...props}
    />
  );
}

export const SearchIcon: AppIcon = (props) => <GlyphIcon glyph={Search} {...props} />;
export const MinusIcon: AppIcon = (props) => <GlyphIcon glyph={Minus} {...props} />;
export const PlusIcon: AppIcon = (props) => <GlyphIcon glyph={Plus} {...props} />;
export const TrashIcon: AppIcon = (props) => <GlyphIcon glyph={Trash2} {...props} />;
export const PencilIcon: AppIcon = (props) => <GlyphIcon glyph={Pencil} {...props} />;
export const ChevronDownIcon: AppIcon = (props) => <GlyphIcon glyph={ChevronDown} {...props} />;
export const ChevronUpIcon: AppIcon = (props) => <GlyphIcon glyph={ChevronUp} {...props} />;
export const ChevronLeftIcon: AppIcon = (props) => <GlyphIcon glyph={ChevronLeft} {...props} />;
export const ChevronRightIcon: AppIcon = (props) => <GlyphIcon glyph={ChevronRight} {...props} />;
export const XMarkIcon: AppIcon = (props) => <GlyphIcon glyph={X} {...props} />;
export const Bars3Icon: AppIcon = (props) => <GlyphIcon glyph={Menu} {...props} />;
export const CheckIcon: AppIcon = (props) => <GlyphIcon glyph={Check} {...props} />;
export const ArrowLeftIcon: AppIcon = (props) => <GlyphIcon glyph={ArrowLeft} {...props} />;
export const ArrowRightIcon: AppIcon = (props) => <GlyphIcon glyph={ArrowRight} {...props} />;
export const ArrowUpIcon: AppIcon = (props) => <GlyphIcon glyph={ArrowUp} {...props} />;
export const ArrowDownIcon: AppIcon = (props) => <GlyphIcon glyph={ArrowDown} {...props} />;
export const ArrowsRightLeftIcon: AppIcon = (props) => <GlyphIcon glyph={ArrowLeftRight} {...props} />;
export const ArrowPathIcon: AppIcon = (props) => <GlyphIcon glyph={RefreshCw} {...props} />;
export const ArrowDownTrayIcon: AppIcon = (props) => <GlyphIcon glyph={Download} {...props} />;
export const Cog6ToothIcon: AppIcon = (props) => <GlyphIcon glyph={Settings} {...props} />;
export const DocumentTextIcon: AppIcon = (props) => <GlyphIcon glyph={FileText} {...props} />;
export const EnvelopeIcon: AppIcon = (props) => <GlyphIcon glyph={Mail} {...props} />;
export const EllipsisVerticalIcon: AppIcon = (props) => <GlyphIcon glyph={EllipsisVertical} {...props} />;
export const NoSymbolIcon: AppIcon = (props) => <GlyphIcon glyph={Ban} {...props} />;
export const EyeIcon: AppIcon = (props) => <GlyphIcon glyph={Eye} {...props} />;
export const EyeSlashIcon: AppIcon = (props) => <GlyphIcon glyph={EyeOff} {...props} />;
export const FolderOpenIcon: AppIcon = (props) => <GlyphIcon glyph={FolderOpen} {...props} />;
export const FunnelIcon: AppIcon = (props) => <GlyphIcon glyph={ListFilter} {...props} />;
export const GlobeAltIcon: AppIcon = (props) => <GlyphIcon glyph={Globe} {...props} />;
export const InformationCircleIcon: AppIcon = (props) => <GlyphIcon glyph={Info} {...props} />;
export const PhotoIcon: AppIcon = (props) => <GlyphIcon glyph={Image} {...props} />;
export const PuzzlePieceIcon: AppIcon = (props) => <GlyphIcon glyph={Puzzle} {...props} />;
export const RocketLaunchIcon: AppIcon = (props) => <GlyphIcon glyph={Rocket} {...props} />;
export const BanknotesIcon: AppIcon = (props) => <GlyphIcon glyph={Banknote} {...props} />;
export const ClipboardDocumentIcon: AppIcon = (props) => <GlyphIcon glyph={ClipboardCopy} {...props} />;
export const HomeIcon: AppIcon = (props) => <GlyphIcon glyph={House} {...props} />;
export const CalendarDaysIcon: AppIcon = (props) => <GlyphIcon glyph={CalendarDays} {...props} />;
export const CameraIcon: AppIcon = (props) => <GlyphIcon glyph={Camera} {...props} />;
export const KeyIcon: AppIcon = (props) => <GlyphIcon glyph={Key} {...props} />;
export const ChartBarIcon: AppIcon = (props) => <GlyphIcon glyph={ChartBar} {...props} />;
export const ExclamationCircleIcon: AppIcon = (props) => <GlyphIcon glyph={CircleAlert} {...props} />;
export const ExclamationTriangleIcon: AppIcon = (props) => <GlyphIcon glyph={TriangleAlert} {...props} />;
export const CheckCircleIcon: AppIcon = (props) => <GlyphIcon glyph={CircleCheck} {...props} />;
export const XCircleIcon: AppIcon = (props) => <GlyphIcon glyph={CircleX} {...props} />;
export const AtSymbolIcon: AppIcon = (props) => <GlyphIcon glyph={AtSign} {...props} />;
export const BoldIcon: AppIcon = (props) => <GlyphIcon glyph={Bold} {...props} />;
export const ItalicIcon: AppIcon = (props) => <GlyphIcon glyph={Italic} {...props} />;
export const Heading2Icon: AppIcon = (props) => <GlyphIcon glyph={Heading2} {...props} />;
export const Heading3Icon: AppIcon = (props) => <GlyphIcon glyph={Heading3} {...props} />;
export const ListBulletIcon: AppIcon = (props) => <GlyphIcon glyph={List} {...props} />;
export const ListNumberedIcon: AppIcon = (props) => <GlyphIcon glyph={ListOrdered} {...props} />;
export const LinkIcon: AppIcon = (props) => <GlyphIcon glyph={Link} {...props} />;
export const UnlinkIcon: AppIcon = (props) => <GlyphIcon glyph={Unlink} {...props} />;
export const LockClosedIcon: AppIcon = (props) => <GlyphIcon glyph={Lock} {...props} />;
export const BuildingOfficeIcon: AppIcon = (props) => <GlyphIcon glyph={Building2} {...props} />;
export const BookOpenIcon: AppIcon = (props) => <GlyphIcon glyph={BookOpen} {...props} />;
export const AcademicCapIcon: AppIcon = (props) => <GlyphIcon glyph={GraduationCap} {...props} />;
export const ShareIcon: AppIcon = (props) => <GlyphIcon glyph={Share2} {...props} />;
export const ShoppingCartIcon: AppIcon = (props) => <GlyphIcon glyph={ShoppingCart} {...props} />;
export const UserIcon: AppIcon = (props) => <GlyphIcon glyph={User} {...props} />;
export const UsersIcon: AppIcon = (props) => <GlyphIcon glyph={Users} {...props} />;
export const ChatBubbleLeftRightIcon: AppIcon = (props) => <GlyphIcon glyph={MessagesSquare} {...props} />;
export const SwatchIcon: AppIcon = (props) => <GlyphIcon glyph={Palette} {...props} />;
export const TagIcon: AppIcon = (props) => <GlyphIcon glyph={Tag} {...props} />;
export const HeartOutlineIcon: AppIcon = (props) => <GlyphIcon glyph={Heart} {...props} />;
export const StarOutlineIcon: AppIcon = (props) => <GlyphIcon glyph={Star} {...props} />;

/** The drawer's collapse and expand marks: clean edges always. */
export const SidePanelCollapseIcon: AppIcon = (props) => <GlyphIcon glyph={PanelLeftClose} {...props} disableTessel />;
export const SidePanelExpandIcon: AppIcon = (props) => <GlyphIcon glyph={PanelLeftOpen} {...props} disableTessel />;
