#!/usr/bin/env python3
"""Writes PanelSmith's window and dialog pictures (pict/*.wgtw, *.wgtd) from the layouts below."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'pict')


def record(cls, level, name, **keys):
    lines = [cls, str(level), name]
    for k, v in keys.items():
        key = {'text': '3011', 'onoff': '8000', 'fillc': 'fill'}.get(k, k)
        v = str(v)
        lines.append(key)
        lines.append(v[:18])
        v = v[18:]
        while v:
            lines.append('+')
            lines.append(v[:18])
            v = v[18:]
    return lines


def write(name, records, ext='wgtw'):
    with open(os.path.join(OUT, name + '.' + ext), 'w', encoding='utf-8') as f:
        for r in records:
            f.write('\n'.join(r) + '\n')


def tools():
    r = [record('PtWindow', 1, 'Tools', pos='0,0', dim='236,560', data='#29780',
                wtitle='Panel Smith Tools')]
    x = 4
    for name, msg, text in [('MFile', 29680, 'Файл'), ('DMode', 29685, 'Режим'),
                            ('MEdit', 29684, 'Правка'), ('MTool', 29681, 'Средства')]:
        r.append(record('PtButton', 2, name, pos=f'{x},4', dim='80,22', data=f'#{msg}', text=text))
        x += 82
    y = 30
    edit = [('ToBack', 29850), ('ToFront', 29851), ('Undo', 29852), ('Paste', 29853),
            ('Copy', 29854), ('Cut', 29855)]
    for i, (name, msg) in enumerate(edit):
        r.append(record('PtButton', 2, name, pos=f'{4 + (i % 3) * 108},{y + (i // 3) * 24}',
                        dim='106,22', data=f'#{msg}', text=name))
    y += 52
    r.append(record('PtLabel', 2, 'LStroke', pos=f'4,{y}', dim='90,22', data='#29840',
                    text='Stroke :'))
    r.append(record('PtButton', 2, 'Stroke', pos=f'96,{y}', dim='50,22', fill='0x000000'))
    r.append(record('PtLabel', 2, 'LFill', pos=f'170,{y}', dim='90,22', data='#29841',
                    text='Fill :'))
    r.append(record('PtButton', 2, 'Fill', pos=f'262,{y}', dim='50,22', fill='0xFFFFFF'))
    y += 26
    r.append(record('PtLabel', 2, 'LWidth', pos=f'4,{y}', dim='90,22', data='#29842',
                    text='Line Width'))
    r.append(record('PtNumericInteger', 2, 'LineThickness', pos=f'96,{y}', dim='60,22'))
    r.append(record('PtToggleButton', 2, 'FillOnOff', pos=f'170,{y}', dim='150,22',
                    data='#29843', text='No Fill'))
    y += 28
    tools = [('Line', 29860), ('Poly', 29861), ('Box', 29862), ('Bevel', 29863),
             ('Circle', 29864), ('ArcChord', 29865), ('ArcPie', 29866), ('Arc', 29867),
             ('Bezier', 29868), ('Text', 29869), ('Gog', 29870), ('Symbol', 29871),
             ('Dial', 29872), ('Bar', 29873), ('Pipe', 29874)]
    for i, (name, msg) in enumerate(tools):
        r.append(record('PtToggleButton', 2, name,
                        pos=f'{4 + (i % 3) * 108},{y + (i // 3) * 24}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 5 * 24 + 4
    for i, (name, msg) in enumerate([('DoGroup', 29880), ('UnGroup', 29881)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 162},{y}', dim='160,22',
                        data=f'#{msg}', text=name))
    y += 26
    for i, (name, msg) in enumerate([('Draw', 29885), ('Edit', 29886), ('Dynamic', 29887)]):
        r.append(record('PtToggleButton', 2, name, pos=f'{4 + i * 108},{y}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 28
    for i, name in enumerate(['X', 'Y', 'W', 'H']):
        r.append(record('PtLabel', 2, 'L' + name, pos=f'{4 + i * 81},{y}', dim='16,22', text=name))
        r.append(record('PtText', 2, name, pos=f'{20 + i * 81},{y}', dim='60,22'))
    y += 26
    for i, (name, msg) in enumerate([('Back', 29882), ('Forward', 29883)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 162},{y}', dim='160,22',
                        data=f'#{msg}', text=name))
    y += 26
    for i, (name, msg) in enumerate([('Rotate', 29889), ('Hflip', 29890), ('Vflip', 29891)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 108},{y}', dim='106,22',
                        data=f'#{msg}', text=name))
    y += 26
    r.append(record('PtToggleButton', 2, 'EnterGrp', pos=f'4,{y}', dim='200,22', data='#29845',
                    text='Enter Groups'))
    r.append(record('PtNumericInteger', 2, 'SelGobID', pos=f'220,{y}', dim='106,22'))
    y += 26
    r.append(record('PtLabel', 2, 'str_GOBType', pos=f'4,{y}', dim='200,22', text=''))
    r.append(record('PtButton', 2, 'Pref', pos=f'220,{y}', dim='106,22', data='#29888',
                    text='Pref'))
    y += 26
    r[0] = record('PtWindow', 1, 'Tools', pos='0,0', dim=f'332,{y}', data='#29780',
                  wtitle='Panel Smith Tools')
    write('Tools', r)


def draw_frame():
    write('DrawFrame', [record('PtWindow', 1, 'DrawFrame', pos='240,0', dim='800,600',
                               fill='0xC0C0C0', wtitle='PanelSmith')])


def pref():
    r = [record('PtWindow', 1, 'PrefDialog', pos='100,100', dim='300,190', data='#29770',
                wtitle='Preferences')]
    r.append(record('PtLabel', 2, 'LX', pos='8,8', dim='150,22', data='#29771', text='X grid'))
    r.append(record('PtNumericInteger', 2, 'XGrid', pos='160,8', dim='80,22'))
    r.append(record('PtLabel', 2, 'LY', pos='8,34', dim='150,22', data='#29772', text='Y grid'))
    r.append(record('PtNumericInteger', 2, 'YGrid', pos='160,34', dim='80,22'))
    r.append(record('PtToggleButton', 2, 'GridState', pos='8,60', dim='150,22', data='#29773',
                    text='Grid'))
    r.append(record('PtLabel', 2, 'LGC', pos='8,86', dim='150,22', data='#29774',
                    text='Grid colour'))
    r.append(record('PtButton', 2, 'GridColor', pos='160,86', dim='40,22', fill='0x000000'))
    r.append(record('PtLabel', 2, 'LBG', pos='8,112', dim='150,22', data='#30452',
                    text='Background'))
    r.append(record('PtButton', 2, 'BGColor', pos='160,112', dim='40,22', fill='0xC0C0C0'))
    for i, (name, msg) in enumerate([('GApply', 30241), ('GCancel', 30392), ('LoadPref', 29775),
                                     ('SavePref', 29776)]):
        r.append(record('PtButton', 2, name, pos=f'{4 + i * 74},150', dim='70,26',
                        data=f'#{msg}', text=name))
    write('PrefDialog', r)


def gog():
    r = [record('PtWindow', 1, 'GogSelect', pos='100,100', dim='420,330', data='#29670',
                wtitle='Groups')]
    r.append(record('PtText', 2, 'GogFile', pos='4,4', dim='412,24'))
    for i, d in enumerate([1, 2, 4, 8, 10, 16]):
        r.append(record('PtButton', 2, f'gd{d}', pos=f'{4 + i * 50},32', dim='46,22', text=f'/{d}'))
    r.append(record('PtRaw', 2, 'GogArea', pos='4,58', dim='412,268', fill='0xC0C0C0'))
    write('GogSelect', r)


def grid_rows(r, rows, x0=8, label_w=150, field_w=100, y0=8, step=26):
    y = y0
    for cls, name, msg, text, extra in rows:
        if cls in ('PtToggleButton', 'PtButton') and not name.startswith(('Col', 'BC', 'GFStroke', 'GFFill', 'GFBottom', 'TSTROKE', 'TFILL', 'TBTOP', 'TBBOT', 'bclr')):
            r.append(record(cls, 2, name, pos=f'{x0},{y}', dim=f'{label_w + field_w},22',
                            data=extra.get('data', f'#{msg}'), text=text))
        else:
            if msg:
                r.append(record('PtLabel', 2, 'L' + name, pos=f'{x0},{y}', dim=f'{label_w},22',
                                data=f'#{msg}', text=text))
            keys = {k: v for k, v in extra.items()}
            r.append(record(cls, 2, name, pos=f'{x0 + label_w + 2},{y}', dim=f'{field_w},22', **keys))
        y += step
    return y


def genformat():
    r = [record('PtWindow', 1, 'GenFormat', pos='100,100', dim='540,330', data='#29988',
                wtitle='Format')]
    rows = [('PtButton', 'GFStroke', 29989, 'Stroke', {}), ('PtButton', 'GFFill', 29991, 'Fill', {}),
            ('PtToggleButton', 'GFNoFill', 29992, 'No fill', {}),
            ('PtNumericInteger', 'GFLineWidth', 29990, 'Line width', {}),
            ('PtToggleButton', 'GFGradient', 29993, 'Gradient', {}),
            ('PtButton', 'GFBottomStroke', 29995, 'Bevel colour', {}),
            ('PtNumericInteger', 'CntPointer', 29996, 'Points', {})]
    grid_rows(r, rows)
    rows = [('PtText', 'GFX', 0, '', {}), ('PtText', 'GFY', 0, '', {}), ('PtText', 'GFW', 0, '', {}),
            ('PtText', 'GFH', 0, '', {}), ('PtText', 'GFX_C', 29997, 'Centre x', {}),
            ('PtText', 'GFY_C', 0, '', {}), ('PtText', 'GFR', 30000, 'Radius', {}),
            ('PtText', 'GFAS', 30001, 'Start angle', {}), ('PtText', 'GFAE', 30002, 'End angle', {})]
    y = 8
    for cls, name, msg, text, extra in rows:
        label = {'GFX': 'X', 'GFY': 'Y', 'GFW': 'W', 'GFH': 'H', 'GFY_C': 'Y'}.get(name)
        if msg:
            r.append(record('PtLabel', 2, 'L' + name, pos=f'270,{y}', dim='150,22', data=f'#{msg}', text=text))
        else:
            r.append(record('PtLabel', 2, 'L' + name, pos=f'270,{y}', dim='150,22', text=label))
        r.append(record(cls, 2, name, pos=f'422,{y}', dim='100,22'))
        y += 26
    r.append(record('PtButton', 2, 'GFParamsGradient', pos='8,250', dim='250,24', data='#29994', text='Gradient'))
    r.append(record('PtButton', 2, 'GFApply', pos='300,296', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'GFCancel', pos='420,296', dim='110,26', data='#30392', text='Cancel'))
    write('GenFormat', r, 'wgtd')


def textdata():
    r = [record('PtWindow', 1, 'TextData', pos='100,100', dim='620,420', data='#29700',
                wtitle='Text')]
    r.append(record('PtLabel', 2, 'LTTEXT', pos='8,8', dim='200,22', data='#29701', text='Text'))
    r.append(record('PtMultiText', 2, 'TTEXT', pos='8,32', dim='300,90'))
    r.append(record('PtLabel', 2, 'LTFONT', pos='320,8', dim='200,22', data='#29758', text='Font'))
    r.append(record('PtFontSel', 2, 'TFONTSEL', pos='320,32', dim='290,90'))
    rows = [('PtButton', 'TSTROKE', 29703, 'Text colour', {}), ('PtButton', 'TFILL', 29704, 'Fill', {}),
            ('PtButton', 'TBTOP', 29705, 'Top', {}), ('PtButton', 'TBBOT', 29706, 'Bottom', {}),
            ('PtNumericInteger', 'TBRAD', 29714, 'Radius', {}), ('PtNumericInteger', 'TBLW', 29715, 'Border', {}),
            ('PtNumericInteger', 'TBMARGIN', 29716, 'Margin', {})]
    grid_rows(r, rows, y0=130, label_w=150, field_w=80)
    r.append(record('PtLabel', 2, 'LAlign', pos='260,130', dim='200,22', data='#29702', text='Alignment'))
    for i, (name, msg) in enumerate([('TLEFT', 29707), ('TRIGHT', 29708), ('TCENTER', 29709),
                                     ('TTOP', 29710), ('TMID', 29711)]):
        r.append(record('PtToggleButton', 2, name, pos=f'260,{156 + i * 24}', dim='140,22',
                        data=f'#{msg}', text=name))
    for i, (name, msg) in enumerate([('TSHADOWED', 29717), ('TASBUTTON', 29712), ('TFIXEDSIZE', 29713),
                                     ('btn_gradient', 29993)]):
        r.append(record('PtToggleButton', 2, name, pos=f'410,{156 + i * 24}', dim='200,22',
                        data=f'#{msg}', text=name))
    for i, name in enumerate(['TX', 'TY', 'TW', 'TH']):
        r.append(record('PtLabel', 2, 'L' + name, pos=f'{260 + i * 72},300', dim='20,22', text=name[1]))
        r.append(record('PtNumericInteger', 2, name, pos=f'{280 + i * 72},300', dim='50,22'))
    r.append(record('PtButton', 2, 'btn_params_gradient', pos='260,330', dim='290,24', data='#29994', text='Gradient'))
    r.append(record('PtButton', 2, 'TEXTAPPLY', pos='380,384', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'TEXTCANCEL', pos='500,384', dim='110,26', data='#30392', text='Cancel'))
    write('TextData', r, 'wgtd')


def gradient():
    r = [record('PtWindow', 1, 'DialGradient', pos='120,120', dim='360,300', data='#29994',
                wtitle='Gradient')]
    r.append(record('PtLabel', 2, 'LType', pos='8,8', dim='150,22', data='#29974', text='Kind'))
    r.append(record('PtComboBox', 2, 'CBGradType', pos='160,8', dim='190,24',
                    items='Горизонтальный;Вертикальный;Диагональ вверх;Диагональ вниз;Четыре цвета'))
    r.append(record('PtLabel', 2, 'LTrans', pos='8,38', dim='150,22', data='#29972', text='Transition'))
    r.append(record('PtComboBox', 2, 'CBGradTrans', pos='160,38', dim='190,24',
                    items='Линейный;Холм;Два холма;Экспонента'))
    r.append(record('PtToggleButton', 2, 'btn_revers_grad', pos='8,68', dim='340,22', data='#29971', text='Reverse'))
    r.append(record('PtLabel', 2, 'LNum', pos='8,96', dim='150,22', data='#29973', text='Transitions'))
    r.append(record('PtNumericInteger', 2, 'TransNumber', pos='160,96', dim='100,22'))
    for i in range(4):
        r.append(record('PtLabel', 2, f'Lclr{i + 1}', pos=f'8,{126 + i * 26}', dim='150,22',
                        data=f'#{29977 + i}', text=f'Colour {i + 1}'))
        r.append(record('PtButton', 2, f'bclr{i + 1}', pos=f'160,{126 + i * 26}', dim='60,22',
                        data=f'{i + 1}'))
    r.append(record('PtButton', 2, 'btn_grad_apply', pos='120,264', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'btn_grad_cancel', pos='240,264', dim='110,26', data='#30392', text='Cancel'))
    write('DialGradient', r, 'wgtd')


def colour_column(r, names, msgs, x, y):
    for i, (name, msg) in enumerate(zip(names, msgs)):
        digit = '123456789ABC'[i]
        r.append(record('PtLabel', 2, 'L' + name, pos=f'{x},{y + i * 24}', dim='170,22',
                        data=f'#{msg}', text=name))
        r.append(record('PtButton', 2, name, pos=f'{x + 172},{y + i * 24}', dim='50,22', data=digit))


def dialsetup():
    r = [record('PtWindow', 1, 'DialSetup', pos='100,100', dim='620,520', data='#29720',
                wtitle='Dial')]
    rows = [('PtNumericInteger', 'GobID', 30462, 'Id', {}),
            ('PtNumericFloat', 'MinScale', 29739, 'Minimum', {}),
            ('PtNumericFloat', 'MaxScale', 29740, 'Maximum', {}),
            ('PtNumericInteger', 'MajorInt', 29737, 'Major', {}),
            ('PtNumericInteger', 'MinInt', 29738, 'Minor', {}),
            ('PtNumericInteger', 'TickLen', 29741, 'Tick length', {}),
            ('PtNumericInteger', 'ValPrec', 29742, 'Decimals', {}),
            ('PtNumericInteger', 'Needle', 29743, 'Needle width', {})]
    y = grid_rows(r, rows, label_w=164, field_w=92)
    r.append(record('PtLabel', 2, 'LStyle', pos=f'8,{y}', dim='250,22', data='#29721', text='Style'))
    for i, (name, tag, msg) in enumerate([('dial_style0', 0, 29722), ('dial_style4', 4, 29723),
                                          ('dial_style5', 5, 29724), ('dial_style8', 8, 29725)]):
        r.append(record('PtToggleButton', 2, name, pos=f'8,{y + 24 + i * 24}', dim='250,22',
                        data=f'#{msg}|{tag}', text=name))
    r.append(record('PtLabel', 2, 'LPointer', pos=f'8,{y + 126}', dim='250,22', data='#30488', text='Pointer'))
    r.append(record('PtToggleButton', 2, 'TypeNeedle', pos=f'8,{y + 150}', dim='120,22', data='#29726|0', text='Needle'))
    r.append(record('PtToggleButton', 2, 'TypePointer', pos=f'130,{y + 150}', dim='128,22', data='#29727|1', text='Wedge'))
    r.append(record('PtLabel', 2, 'LDiv', pos='270,8', dim='120,22', data='#29730', text='Multiplier'))
    for i in range(6):
        r.append(record('PtToggleButton', 2, f'div{i}', pos=f'{270 + (i % 3) * 100},{32 + (i // 3) * 24}',
                        dim='98,22', data=f'{i}#{29731 + i}', text=f'x{10 ** i}'))
    colour_column(r, ['Col1', 'Col2', 'Col3', 'Col4', 'Col5', 'Col6', 'Col7', 'Col8', 'Col9', 'ColA', 'ColB', 'ColC'],
                  [29744, 29745, 29746, 29747, 29748, 29749, 29751, 29753, 29754, 29755, 29756, 29757], 270, 84)
    r.append(record('PtLabel', 2, 'LLabelFont', pos='270,384', dim='120,22', data='#29758', text='Font'))
    r.append(record('PtFontSel', 2, 'LabelFont', pos='392,384', dim='220,76'))
    r.append(record('PtButton', 2, 'DialsApply', pos='380,486', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'DialsCancel', pos='500,486', dim='110,26', data='#30392', text='Cancel'))
    write('DialSetup', r, 'wgtd')


def barsetup():
    r = [record('PtWindow', 1, 'BarSetup', pos='100,100', dim='620,520', data='#29784',
                wtitle='Bar')]
    rows = [('PtNumericInteger', 'BarGobID', 30462, 'Id', {}),
            ('PtNumericFloat', 'BarMinScale', 29739, 'Minimum', {}),
            ('PtNumericFloat', 'BarMaxScale', 29740, 'Maximum', {}),
            ('PtNumericFloat', 'BarMidValue', 29795, 'Fill start', {}),
            ('PtNumericInteger', 'BarMajInt', 29737, 'Major', {}),
            ('PtNumericInteger', 'BarMinInt', 29738, 'Minor', {}),
            ('PtNumericInteger', 'BarMajTickLen', 29741, 'Tick length', {}),
            ('PtNumericInteger', 'BarValuePrec', 29742, 'Decimals', {}),
            ('PtNumericInteger', 'BarValWidth', 29794, 'Value width', {}),
            ('PtNumericInteger', 'LineWidth', 29410, 'Line width', {})]
    y = grid_rows(r, rows, label_w=164, field_w=92)
    for i, (name, msg) in enumerate([('BarHorz', 29787), ('BarTicks', 29788), ('BarAlSeg', 29789),
                                     ('BarSegBord', 29790), ('BarOutline', 29791), ('BarTickPos', 29792),
                                     ('BarCentered', 29793), ('BarMVAuto', 25223), ('onOffLine', 0)]):
        if msg:
            r.append(record('PtToggleButton', 2, name, pos=f'8,{y + i * 24}', dim='250,22',
                            data=f'#{msg}', text=name))
        else:
            r.append(record('PtToggleButton', 2, name, pos=f'8,{y + i * 24}', dim='250,22',
                            text='Линия вместо заполнения'))
    colour_column(r, ['BC1', 'BC2', 'BC3', 'BC4', 'BC5', 'BC6', 'BC7', 'BC8', 'BC9', 'BCA', 'BCB', 'BCC'],
                  [29744, 29745, 29746, 29785, 29751, 29786, 29749, 29753, 29754, 29755, 29756, 29757], 270, 8)
    r.append(record('PtLabel', 2, 'LBarLabFont', pos='270,300', dim='120,22', data='#29758', text='Font'))
    r.append(record('PtFontSel', 2, 'BarLabFont', pos='392,300', dim='220,76'))
    r.append(record('PtButton', 2, 'BarApply', pos='380,486', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'BarCancel', pos='500,486', dim='110,26', data='#30392', text='Cancel'))
    write('BarSetup', r, 'wgtd')


def mimicdet():
    r = [record('PtWindow', 1, 'MimicDet', pos='100,100', dim='560,470', data='#29799',
                wtitle='Mimic')]
    rows = [('PtText', 'MimicName', 29800, 'Name', {}),
            ('PtText', 'MenuNameAndTitle', 29798, 'Title', {}),
            ('PtButton', 'Access', 29802, 'Access', {}),
            ('PtButton', 'Nodes', 29807, 'Nodes', {}),
            ('PtNumericInteger', 'UpdateRate', 29808, 'Update', {}),
            ('PtNumericInteger', 'XOffset', 29819, 'X', {}),
            ('PtNumericInteger', 'YOffset', 29826, 'Y', {}),
            ('PtNumericInteger', 'PicWidth', 29812, 'Width', {}),
            ('PtNumericInteger', 'PicHeight', 29813, 'Height', {})]
    y = 8
    for cls, name, msg, text, extra in rows:
        r.append(record('PtLabel', 2, 'L' + name, pos=f'8,{y}', dim='180,22', data=f'#{msg}', text=text))
        r.append(record(cls, 2, name, pos=f'190,{y}', dim='360,22' if cls == 'PtText' else '160,22'))
        y += 26
    toggles = [('WindowPinned', 29820), ('WindowResizeable', 29821), ('CloseWhenCovered', 29822),
               ('TitleBar', 29823), ('WindowNotMoveable', 29824), ('Exclusive', 29804),
               ('Front', 29825), ('BigCursor', 29827), ('OneOnly', 29797),
               ('LocalDisplayOffset', 29945), ('Hidden', 29805)]
    for i, (name, msg) in enumerate(toggles):
        r.append(record('PtToggleButton', 2, name, pos=f'{8 + (i % 2) * 276},{y + (i // 2) * 24}',
                        dim='270,22', data=f'#{msg}', text=name))
    r.append(record('PtButton', 2, 'Apply', pos='320,436', dim='110,26', data='#29001', text='Apply'))
    r.append(record('PtButton', 2, 'Cancel', pos='440,436', dim='110,26', data='#29002', text='Cancel'))
    write('MimicDet', r)


def key_pane(r, y):
    r.append(record('PtLabel', 2, 'LKey', pos=f'8,{y}', dim='150,22', data='#29781', text='Key'))
    r.append(record('PtButton', 2, 'KeySel', pos=f'160,{y}', dim='90,22', data='#29781', text='Key'))
    r.append(record('PtLabel', 2, 'KeyCode', pos=f'256,{y}', dim='120,22', text=''))
    r.append(record('PtButton', 2, 'KeyClear', pos=f'380,{y}', dim='90,22', data='#29782', text='Clear'))


def panes():
    r = [record('PtWindow', 1, 'SystemLink', pos='100,100', dim='500,260', data='#29761',
                wtitle='Action')]
    r.append(record('PtContainer', 2, 'SysInfo', pos='0,0', dim='500,210'))
    r.append(record('PtButton', 2, 'SysApply', pos='260,224', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'SysCancel', pos='380,224', dim='110,26', data='#30392', text='Cancel'))
    write('SystemLink', r)
    r = [record('PtWindow', 1, 'MimicSelect', pos='0,0', dim='500,210')]
    r.append(record('PtLabel', 2, 'LMimicName', pos='8,8', dim='150,22', data='#29800', text='Mimic'))
    r.append(record('PtText', 2, 'MimicName', pos='160,8', dim='220,22'))
    r.append(record('PtButton', 2, 'SelMimic', pos='384,8', dim='100,22', data='#30437', text='Mimics'))
    r.append(record('PtLabel', 2, 'LArgs', pos='8,36', dim='150,22', data='#29413', text='Arguments'))
    r.append(record('PtText', 2, 'Args', pos='160,36', dim='320,22'))
    r.append(record('PtToggleButton', 2, 'Replace', pos='8,64', dim='300,22', data='#29414', text='Replace'))
    r.append(record('PtToggleButton', 2, 'CtrlLock', pos='8,90', dim='300,22', data='#29691', text='Ctrl'))
    key_pane(r, 130)
    write('MimicSelect', r, 'wgtp')
    r = [record('PtWindow', 1, 'ExecuteCommand', pos='0,0', dim='500,210')]
    r.append(record('PtLabel', 2, 'LCommand', pos='8,8', dim='150,22', data='#29764', text='Command'))
    r.append(record('PtText', 2, 'Command', pos='160,8', dim='320,22'))
    r.append(record('PtLabel', 2, 'LArgs', pos='8,36', dim='150,22', data='#29413', text='Arguments'))
    r.append(record('PtText', 2, 'Args', pos='160,36', dim='320,22'))
    r.append(record('PtToggleButton', 2, 'Wait', pos='8,64', dim='300,22', data='#29765', text='Wait'))
    r.append(record('PtToggleButton', 2, 'CloseAfter', pos='8,90', dim='300,22', data='#29766', text='Close'))
    key_pane(r, 130)
    write('ExecuteCommand', r, 'wgtp')
    r = [record('PtWindow', 1, 'PxTrendSel', pos='0,0', dim='500,210')]
    r.append(record('PtFileSel', 2, 'TrendSel', pos='8,4', dim='484,96'))
    r.append(record('PtLabel', 2, 'LTrendName', pos='8,104', dim='150,22', data='#29767', text='Trend'))
    r.append(record('PtText', 2, 'TrendName', pos='160,104', dim='320,22'))
    r.append(record('PtLabel', 2, 'LArgs', pos='8,130', dim='150,22', data='#29413', text='Arguments'))
    r.append(record('PtText', 2, 'Args', pos='160,130', dim='320,22'))
    key_pane(r, 160)
    write('PxTrendSel', r, 'wgtp')
    r = [record('PtWindow', 1, 'SrchRepl', pos='0,0', dim='500,210')]
    for i, (name, text) in enumerate([('SrchServer', 'Искать сервер'), ('SrchGroup', 'Искать группу'),
                                      ('ReplServer', 'Заменить на сервер'),
                                      ('ReplGroup', 'Заменить на группу')]):
        r.append(record('PtLabel', 2, 'L' + name, pos=f'8,{8 + i * 30}', dim='200,22', text=text))
        r.append(record('PtComboBox', 2, name, pos=f'210,{8 + i * 30}', dim='270,24'))
    write('SrchRepl', r, 'wgtp')
    for name in ['PxClose', 'PxAck']:
        r = [record('PtWindow', 1, name, pos='0,0', dim='500,210')]
        key_pane(r, 8)
        write(name, r, 'wgtp')


def dbselect():
    r = [record('PtWindow', 1, 'DBSelect', pos='80,80', dim='760,580', data='#29686',
                wtitle='Database link')]
    rows = [('PtComboBox', 'SelServer', 29100, 'Server'), ('PtComboBox', 'SelGroup', 29101, 'Group'),
            ('PtButton', 'SelType', 29102, 'Type'), ('PtComboBox', 'SelRecord', 29103, 'Record')]
    y = 8
    for cls, name, msg, text in rows:
        r.append(record('PtLabel', 2, 'L' + name, pos=f'8,{y}', dim='110,22', data=f'#{msg}', text=text))
        r.append(record(cls, 2, name, pos=f'120,{y}', dim='240,24'))
        y += 28
    r.append(record('PtToggleButton', 2, 'UseIndAdr', pos=f'8,{y}', dim='200,22', data='#25498', text='Indirect'))
    r.append(record('PtLabel', 2, 'IndTypeLab', pos=f'210,{y}', dim='96,22', data='#25497', text='Type'))
    r.append(record('PtText', 2, 'IndType', pos=f'308,{y}', dim='52,22'))
    y += 30
    r.append(record('PtButton', 2, 'TypeSelect', pos=f'8,{y}', dim='160,24', data='#29692', text='Dynamic'))
    r.append(record('PtLabel', 2, 'ShowDynType', pos=f'172,{y}', dim='188,24', text=' '))
    y += 28
    r.append(record('PtButton', 2, 'FldType', pos=f'8,{y}', dim='160,24', data='#29693', text='Field'))
    r.append(record('PtLabel', 2, 'ShowFieldType', pos=f'172,{y}', dim='188,24', text=' '))
    y += 28
    r.append(record('PtButton', 2, 'FieldAdd', pos=f'8,{y}', dim='160,24', data='#29694', text='Add'))
    r.append(record('PtButton', 2, 'DeleteField', pos=f'172,{y}', dim='188,24', data='#29697', text='Delete'))
    y += 30
    r.append(record('PtLabel', 2, 'LFieldList', pos=f'8,{y}', dim='352,22', data='#29695', text='Fields'))
    r.append(record('PtList', 2, 'FieldList', pos=f'8,{y + 24}', dim='352,160'))
    flags = [('SelCont', 29689), ('SelConf', 29690), ('NoCtrlDisable', 29679), ('SelCtrl', 29691),
             ('Invert', 29699), ('UseDefSrvr', 25499), ('HasBalloon', 29687)]
    for i, (name, msg) in enumerate(flags):
        r.append(record('PtToggleButton', 2, name, pos=f'380,{8 + i * 24}', dim='370,22', data=f'#{msg}', text=name))
    r.append(record('PtLabel', 2, 'AddData', pos='380,184', dim='370,22', data='#29698', text='Extra'))
    r.append(record('PtPane', 2, 'DispMoreData', pos=f'380,208', dim=f'{PANE_W},{PANE_H}'))
    y = 212 + PANE_H
    r.append(record('PtLabel', 2, 'LKey', pos=f'380,{y}', dim='100,22', data='#29781', text='Key'))
    r.append(record('PtButton', 2, 'KeySel', pos=f'482,{y}', dim='90,22', data='#29781', text='Key'))
    r.append(record('PtLabel', 2, 'KeyCode', pos=f'576,{y}', dim='90,22', text=''))
    r.append(record('PtButton', 2, 'KeyClear', pos=f'668,{y}', dim='82,22', data='#29782', text='Clear'))
    r.append(record('PtButton', 2, 'DBSApply', pos='520,546', dim='110,26', data='#29001', text='Apply'))
    r.append(record('PtButton', 2, 'DBSCancel', pos='640,546', dim='110,26', data='#29002', text='Cancel'))
    write('DBSelect', r, 'wgtd')


# The extra-data panes of the link dialog, all of one size.
PANE_W, PANE_H = 370, 300


def pane(name, h=PANE_H, w=PANE_W):
    return [record('PtWindow', 1, name, pos='0,0', dim=f'{w},{h}')]


def label(r, name, msg, x, y, w, text=''):
    r.append(record('PtLabel', 2, name, pos=f'{x},{y}', dim=f'{w},22', data=f'#{msg}', text=text))


def toggle(r, name, data, x, y, w, text='', level=2):
    r.append(record('PtToggleButton', level, name, pos=f'{x},{y}', dim=f'{w},22', data=data, text=text))


def button(r, name, data, x, y, w, text=''):
    r.append(record('PtButton', 2, name, pos=f'{x},{y}', dim=f'{w},24', data=data, text=text))


def numeric(r, cls, name, x, y, w, lo=None, hi=None):
    keys = {}
    if lo is not None:
        keys['53005'] = lo
    if hi is not None:
        keys['53003'] = hi
    r.append(record(cls, 2, name, pos=f'{x},{y}', dim=f'{w},22', **keys))


def move_xy():
    r = pane('PxMoveXY')
    for i, (name, bit, msg) in enumerate([('XYScaled', 0x01, 30465), ('XYUseBuddy', 0x02, 30466),
                                         ('XYUseBuddyPix', 0x08, 30467), ('XYUseBuddyScale', 0x10, 30468),
                                         ('XYUseFactor', 0x04, 30469), ('XYOneWay', 0x20, 30477),
                                         ('XYRightLeft', 0x40, 30478)]):
        toggle(r, name, f'#{msg}|0x{bit:02X}', 4, 4 + i * 26, 176, name)
    rows = [('XYBuddyGobID', 30472, 'PtNumericInteger'), ('XYPixMin', 30473, 'PtNumericInteger'),
            ('XYPixMax', 30474, 'PtNumericInteger'), None,
            ('XYScaleMin', 30475, 'PtNumericFloat'), ('XYScaleMax', 30476, 'PtNumericFloat'),
            ('XYScaleFactor', 30479, 'PtNumericFloat'), 'adjust',
            ('XYHotspotx', 30480, 'PtNumericInteger'), ('XYHotspoty', 30481, 'PtNumericInteger')]
    y = 4
    for row in rows:
        if row is None:
            label(r, 'DiapCh', 30470, 186, y, 180, 'Range')
        elif row == 'adjust':
            label(r, 'LAdjust', 30471, 186, y, 180, 'Adjust')
        else:
            name, msg, cls = row
            label(r, 'L' + name, msg, 186, y, 112, name)
            numeric(r, cls, name, 298, y, 68)
        y += 26
    write('PxMoveXY', r, 'wgtp')


def hide_on_value():
    r = pane('PxHideOnValue')
    label(r, 'LHide', 29967, 4, 8, 360, 'Hide when the value is')
    for i, (name, bit, text) in enumerate([('b_le', 0x4, '<'), ('b_eq', 0x1, '='), ('b_mo', 0x2, '>')]):
        toggle(r, name, f'|0x{bit:X}', 4 + i * 56, 36, 50, text)
    numeric(r, 'PtNumericInteger', 'HideOnValue', 178, 36, 120)
    label(r, 'LHideTail', 29966, 4, 64, 360, 'the given value')
    write('PxHideOnValue', r, 'wgtp')


def dial_sel():
    r = pane('PxDialSel')
    label(r, 'LDialSel', 29762, 4, 4, 360, 'Dialog')
    r.append(record('PtFileSel', 2, 'DialSel', pos='4,28', dim='362,150'))
    label(r, 'LDialFile', 29763, 4, 184, 130, 'Selected')
    r.append(record('PtText', 2, 'DialFile', pos='136,184', dim='230,22'))
    button(r, 'DialFileEdit', '#27420', 4, 212, 160, 'Edit')
    label(r, 'LDialTextFont', 29970, 4, 242, 130, 'Font')
    button(r, 'DialTextFont', '', 136, 240, 230, 'helv12')
    write('PxDialSel', r, 'wgtp')


def inc_dec():
    r = pane('PxIncDec')
    for i, (name, msg) in enumerate([('IncDecStep', 29718), ('IncDecLimit', 29719)]):
        label(r, 'L' + name, msg, 4, 8 + i * 28, 200, name)
        numeric(r, 'PtNumericFloat', name, 206, 8 + i * 28, 150)
    write('PxIncDec', r, 'wgtp')


def keypad():
    r = pane('PxKeypad')
    rows = [('KPMin', 29739, 'PtNumericFloat'), ('KPMax', 29740, 'PtNumericFloat'),
            ('KPMajInt', 29737, 'PtNumericInteger'), ('KPMinInt', 29738, 'PtNumericInteger'),
            ('KPIncr', 29950, 'PtNumericInteger'), ('KPMult', 29951, 'PtNumericInteger'),
            ('KPPrec', 29742, 'PtNumericInteger')]
    for i, (name, msg, cls) in enumerate(rows):
        label(r, 'L' + name, msg, 4, 4 + i * 26, 200, name)
        numeric(r, cls, name, 206, 4 + i * 26, 150)
    toggle(r, 'KPSize', '#29952|0x0004', 4, 4 + 7 * 26, 300, 'Big buttons')
    write('PxKeypad', r, 'wgtp')


def canned_value():
    r = pane('PxCannedValue')
    label(r, 'LCVText', 29960, 4, 4, 360, 'Value')
    r.append(record('PtText', 2, 'CVText', pos='4,28', dim='362,22'))
    for i, (name, msg) in enumerate([('CVMin', 25414), ('CVMax', 25415)]):
        label(r, 'L' + name, msg, 4, 58 + i * 26, 200, name)
        numeric(r, 'PtNumericFloat', name, 206, 58 + i * 26, 150)
    for i, (name, bit, msg) in enumerate([('CVIsFactor', 0x01, 29961), ('CVNumWrap', 0x02, 29962),
                                         ('CVFlagBit', 0x08, 29964), ('CVMsgNdx', 0x10, 29965)]):
        toggle(r, name, f'#{msg}|0x{bit:02X}', 4, 112 + i * 26, 360, name)
    write('PxCannedValue', r, 'wgtp')


ALIGN = [('Left', 0x01, 29707), ('Right', 0x02, 29708), ('Center', 0x04, 29709),
         ('Top', 0x10, 29710), ('Bottom', 0x20, 29938), ('Middle', 0x40, 29711)]


def balloon():
    r = pane('PxBalloon')
    label(r, 'LBText', 29896, 4, 4, 360, 'Text')
    r.append(record('PtText', 2, 'BText', pos='4,28', dim='362,22'))
    label(r, 'LAlign', 29702, 4, 58, 360, 'Alignment')
    for i, (name, bit, msg) in enumerate(ALIGN):
        toggle(r, 'B' + name, f'#{msg}|0x{bit:02X}', 4 + (i // 3) * 182, 82 + (i % 3) * 26, 178, name)
    label(r, 'LBClass', 29893, 4, 166, 130, 'Area')
    r.append(record('PtComboBox', 2, 'BClass', pos='136,166', dim='230,24'))
    write('PxBalloon', r, 'wgtp')


def balloon_info():
    r = pane('BalloonInfo', 210)
    label(r, 'LBalloonFont', 29894, 4, 4, 100, 'Font')
    r.append(record('PtFontSel', 2, 'BalloonFont', pos='106,4', dim='260,70'))
    for i, (name, msg) in enumerate([('BalloonColor', 29703), ('BalloonFill', 29704)]):
        label(r, 'L' + name, msg, 4, 80 + i * 26, 130, name)
        r.append(record('PtButton', 2, name, pos=f'136,{80 + i * 26}', dim='50,22'))
    toggle(r, 'BalloonBorder', '#29892|0x1000', 4, 132, 182, 'Border')
    for i, (name, msg) in enumerate([('UseCustText', 29896), ('UseRecName', 29897), ('UseDynText', 29898)]):
        toggle(r, name, f'#{msg}|{i}', 192, 80 + i * 26, 174, name)
    r.append(record('PtComboBox', 2, 'BalloonClass', pos='192,158', dim='174,24'))
    r.append(record('PtContainer', 2, 'BalloonKC', pos='0,184', dim='370,26'))
    for name, data, x, w, text in [('LKey', '#29781', 4, 80, 'Key'), ('KeySel', '#29781', 86, 80, 'Key'),
                                   ('KeyCode', '', 170, 110, ''), ('KeyClear', '#29782', 284, 82, 'Clear')]:
        cls = 'PtButton' if name in ('KeySel', 'KeyClear') else 'PtLabel'
        keys = {'data': data} if data else {}
        r.append(record(cls, 3, name, pos=f'{x},2', dim=f'{w},22', text=text, **keys))
    write('BalloonInfo', r, 'wgtp')


def animate_list():
    r = pane('PxAnimateList')
    label(r, 'LSymValue', 29666, 4, 4, 110, 'Value')
    label(r, 'LSymName', 29828, 118, 4, 150, 'Symbol')
    r.append(record('PtList', 2, 'SymbolList', pos='4,28', dim='264,130'))
    for i, (name, msg) in enumerate([('AddSymbolToList', 29830), ('UpdateSymbolToList', 29858),
                                     ('RemoveSymbolFromList', 29829), ('UpSymbolToList', 29857),
                                     ('DownSymbolToList', 29856)]):
        button(r, name, f'#{msg}', 272, 28 + i * 26, 94, name)
    button(r, 'SymbolSelect', '#29828', 4, 164, 110, 'Symbol')
    r.append(record('PtLabel', 2, 'SymName', pos='118,164', dim='150,24', text=''))
    numeric(r, 'PtNumericFloat', 'AnimateValue', 272, 164, 94)
    label(r, 'LAnimate', 29835, 4, 194, 360, 'Animation')
    for i, (name, msg) in enumerate([('AnimateNo', 29831), ('AnimateRamp', 29832),
                                     ('AnimateRotate', 29833), ('Animate0Off1Rotate', 29834)]):
        toggle(r, name, f'#{msg}|{i}', 4 + (i % 2) * 182, 218 + (i // 2) * 26, 178, name)
    write('PxAnimateList', r, 'wgtp')


# A range table: its list with the headings, the add, update and remove buttons and the limit.
def range_pane(name, list_name, heading, buttons, value, limit):
    r = pane(name)
    label(r, 'L' + list_name + 'Limit', 29839, 4, 4, 110, 'Limit')
    label(r, 'L' + list_name + 'Kind', heading, 118, 4, 150, 'Kind')
    r.append(record('PtList', 2, list_name, pos='4,28', dim='264,130'))
    for i, (button_name, msg) in enumerate(zip(buttons, [29878, 29879, 29796])):
        button(r, button_name, f'#{msg}', 272, 28 + i * 26, 94, button_name)
    label(r, 'L' + value, 29839, 4, 166, 110, 'Limit')
    numeric(r, 'PtNumericFloat', value, 118, 166, 150, -limit, limit)
    return r


def range_fill():
    r = range_pane('PxRangeFill', 'RangeList', 29941,
                   ['AddRangeToList', 'UpdateRangeToList', 'RemoveRangeFromList'], 'RangeValue', 10000000)
    toggle(r, 'tg_color', '#29939', 4, 194, 160, 'Colour')
    r.append(record('PtButton', 2, 'b_color', pos='168,194', dim='50,22'))
    toggle(r, 'tg_gradient', '#29981', 4, 220, 160, 'Gradient')
    button(r, 'p_gradient', '#29994', 168, 218, 198, 'Gradient')
    write('PxRangeFill', r, 'wgtp')


def text_index():
    r = pane('PxTextIndex')
    label(r, 'LTextIndexBase', 29968, 4, 8, 200, 'Base')
    numeric(r, 'PtNumericInteger', 'TextIndexBase', 206, 8, 150, 0, 1000000)
    write('PxTextIndex', r, 'wgtp')


def range_text():
    r = range_pane('PxRangeText', 'RangeListText', 29849,
                   ['AddRangeToListT', 'UpdateRangeToListT', 'RemoveRangeFromListT'], 'RangeValueT', 99999999999)
    label(r, 'LNumMsg', 29849, 4, 192, 110, 'Message')
    numeric(r, 'PtNumericInteger', 'NumMsg', 118, 192, 150, 1)
    write('PxRangeText', r, 'wgtp')


def image_info():
    r = [record('PtWindow', 1, 'ImageInfo', pos='120,120', dim='560,356', data='#29930',
                wtitle='Image')]
    r.append(record('PtLabel', 2, 'ImageName', pos='8,8', dim='300,22', text=''))
    r.append(record('PtButton', 2, 'ImageView', pos='8,34', dim='150,150'))
    label(r, 'LImageBkgd', 25536, 8, 192, 110, 'Background')
    r.append(record('PtButton', 2, 'ImageBkgd', pos='120,192', dim='38,22'))
    toggle(r, 'ImageDynamic', '#29931', 8, 222, 250, 'Dynamic')
    toggle(r, 'ImageTransparent', '#29935', 8, 248, 250, 'Transparent')
    toggle(r, 'ImageOpaque', '#29936', 8, 274, 250, 'Opaque')
    label(r, 'LImageAlign', 29937, 316, 8, 236, 'Alignment')
    for i, (name, bit, msg) in enumerate(ALIGN):
        toggle(r, 'Image' + name, f'#{msg}|0x{bit:04X}', 316 + (i // 3) * 120, 32 + (i % 3) * 26, 116, name)
    label(r, 'lab_rotate', 25079, 316, 116, 236, 'Rotation')
    for i in range(6):
        toggle(r, f'ImageRot{i}', f'#{25080 + i}|{i}', 316, 140 + i * 26, 236, f'Rot{i}')
    r.append(record('PtButton', 2, 'ImageApply', pos='316,322', dim='110,26', data='#30241', text='Apply'))
    r.append(record('PtButton', 2, 'ImageCancel', pos='436,322', dim='110,26', data='#30392', text='Cancel'))
    write('ImageInfo', r, 'wgtd')


def progress():
    r = [record('PtWindow', 1, 'Progress', pos='200,200', dim='380,124', data='#29777',
                wtitle='Progress')]
    r.append(record('PtLabel', 2, 'LProgressFile', pos='8,8', dim='120,22', data='#29778',
                    text='Mimic'))
    r.append(record('PtLabel', 2, 'ProgressFile', pos='130,8', dim='242,22', text=' '))
    r.append(record('PtLabel', 2, 'LProgressDoing', pos='8,34', dim='120,22', data='#29779',
                    text='Doing'))
    r.append(record('PtLabel', 2, 'ProgressDoing', pos='130,34', dim='242,22', text=' '))
    r.append(record('RtProgress', 2, 'DispProgress', pos='8,70', dim='364,30', **{'21007': '%'}))
    r.append(record('PtTimer', 2, 'ProgressTimer', pos='0,0', dim='1,1',
                    **{'41000': '200', '41001': '200'}))
    write('Progress', r)


def dispdyninfo():
    r = [record('PtWindow', 1, 'DispDynInfo', pos='120,120', dim='520,260', data='#29760',
                wtitle='Links')]
    r.append(record('PtList', 2, 'DynTree', pos='8,8', dim='504,206'))
    r.append(record('PtButton', 2, 'DynClose', pos='402,224', dim='110,26', data='#30392', text='Close'))
    write('DispDynInfo', r)


if __name__ == '__main__':
    for make in [move_xy, hide_on_value, dial_sel, inc_dec, keypad, canned_value, balloon,
                 balloon_info, animate_list, range_fill, text_index, range_text, image_info]:
        make()
    dispdyninfo()
    progress()
    dbselect()
    panes()
    mimicdet()
    genformat()
    textdata()
    gradient()
    dialsetup()
    barsetup()
    tools()
    draw_frame()
    pref()
    gog()
